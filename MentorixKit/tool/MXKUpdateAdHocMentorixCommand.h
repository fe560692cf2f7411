#pragma once
// "set" ("s") in the ad-hoc information area: renames the ad-hoc teacher to
// the value of "-n". One batch of two requests: the teacher's record is
// fetched, renamed in between (a block operation that the set request
// waits for) and stored again. Only the store's end is reported.

#include <optional>
#include <string>
#include <vector>

#include "platform/lessonarykit/cli/LSKToolCommand.h"

class MXKUpdateAdHocMentorixCommand : public LSKToolCommand {
 public:
  static std::optional<std::vector<std::string>> subcommandPath();
  static std::vector<std::string> aliases() { return {"set", "s"}; }
  static std::string commandDescription() { return "Sets the teacher's name on this computer (the teacher without a school account)"; }
  static std::optional<std::string> help() { return std::string("-n <name>"); }
  static bool mentorixCommand() { return true; }
  static std::optional<std::vector<LSKToolOption>> options() { return {{{"-n", true}}}; }
  void prepareWithArguments(const LSKToolArgumentList& arguments) override;

  // Nothing without a name ("-n" absent or last).
  std::shared_ptr<KXTOperation> operationWithClientArguments(const std::shared_ptr<KXTTaskClient>& client,
                                                             const LSKToolArgumentList& arguments) override;
  void remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) override;
};
