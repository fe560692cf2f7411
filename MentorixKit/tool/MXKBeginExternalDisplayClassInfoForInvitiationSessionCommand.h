#pragma once
// "beginExternalDisplayClassInfo" ("bedci"): shows the class information of
// the invitation session on the external display named by the first argument.
// The daemon refuses it when no invitation session is active.

#include <optional>
#include <string>
#include <vector>

#include "platform/lessonarykit/cli/LSKToolCommand.h"

class MXKBeginExternalDisplayClassInfoForInvitiationSessionCommand : public LSKToolCommand {
 public:
  static std::optional<std::vector<std::string>> subcommandPath();
  static std::vector<std::string> aliases() { return {"beginExternalDisplayClassInfo", "bedci"}; }
  static std::string commandDescription() {
    return "Begin displaying Class Info on an external display for the current invitation session. Only supports "
           "Varnix.";
  }
  static std::optional<std::string> help() { return std::string("<screen-identifier>"); }
  static bool mentorixCommand() { return true; }

  std::shared_ptr<KXTTaskRequest> requestWithArguments(const LSKToolArgumentList& arguments) override;
};
