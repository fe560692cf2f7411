#pragma once
// "assertActivity" ("aa") in the life-cycle area: holds an activity
// assertion on the daemon for this process until the tool is interrupted;
// the cancelled request then ends the run without output.

#include <optional>
#include <string>
#include <vector>

#include "platform/lessonarykit/cli/LSKToolCommand.h"

class MXKAssertActivityCommand : public LSKToolCommand {
 public:
  static std::optional<std::vector<std::string>> subcommandPath();
  static std::vector<std::string> aliases() { return {"assertActivity", "aa"}; }
  static std::string commandDescription() {
    return "Keeps the teacher daemon running while this command runs (it would end by itself when idle); "
           "interrupt it (Ctrl-C) to let the daemon go.";
  }
  static std::optional<std::string> help() { return std::nullopt; }
  static bool mentorixCommand() { return true; }

  std::shared_ptr<KXTTaskRequest> requestWithArguments(const LSKToolArgumentList& arguments) override;
  void remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) override;
};
