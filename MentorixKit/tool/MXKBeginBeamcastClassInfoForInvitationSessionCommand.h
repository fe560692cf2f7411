#pragma once
// "beginBeamcastClassInfo" ("bbci"): shows the class information of the
// invitation session on the screen-casting route named by the first argument.
// The daemon refuses it when no invitation session is active.

#include <optional>
#include <string>
#include <vector>

#include "platform/lessonarykit/cli/LSKToolCommand.h"

class MXKBeginBeamcastClassInfoForInvitationSessionCommand : public LSKToolCommand {
 public:
  static std::optional<std::vector<std::string>> subcommandPath();
  static std::vector<std::string> aliases() { return {"beginBeamcastClassInfo", "bbci"}; }
  static std::string commandDescription() {
    return "Begin displaying Class Info for the current invitation session through a Beamcast route.";
  }
  static std::optional<std::string> help() { return std::string("<routeUID>"); }
  static bool mentorixCommand() { return true; }

  std::shared_ptr<KXTTaskRequest> requestWithArguments(const LSKToolArgumentList& arguments) override;
};
