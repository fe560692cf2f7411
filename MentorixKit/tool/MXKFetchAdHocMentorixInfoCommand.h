#pragma once
// "fetch" ("f") in the ad-hoc information area: the ad-hoc teacher's
// identifier and display name, as a parsable table or, with "-json", as a
// JSON object {"DisplayName", "Identifier"}.

#include <optional>
#include <string>
#include <vector>

#include "platform/lessonarykit/cli/LSKToolCommand.h"

class MXKFetchAdHocMentorixInfoCommand : public LSKToolCommand {
 public:
  static std::optional<std::vector<std::string>> subcommandPath();
  static std::vector<std::string> aliases() { return {"fetch", "f"}; }
  static std::string commandDescription() { return "Shows the teacher's name on this computer (the teacher without a school account)"; }
  static std::optional<std::string> help() { return std::string("[--json]"); }
  static std::optional<std::vector<LSKToolOption>> options() { return {{{"-json"}}}; }
  static bool mentorixCommand() { return true; }

  // Removes every "-json"; other arguments are ignored.
  std::shared_ptr<KXTTaskRequest> requestWithArguments(const LSKToolArgumentList& arguments) override;
  void remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) override;
  // Its own "-json" (it does not declare supportsJSON).
  bool argumentsAskForJSON(const LSKToolArgumentList& arguments) const override;

  bool shouldOutputJSON() const { return outputJSON_; }

 private:
  bool outputJSON_ = false;
};
