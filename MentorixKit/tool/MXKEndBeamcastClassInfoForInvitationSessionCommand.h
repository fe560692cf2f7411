#pragma once
// "endBeamcastClassInfo" ("ebci"): stops showing the class information on a
// screen-casting route (the same request without a route).
// The daemon refuses it when no invitation session is active.

#include <optional>
#include <string>
#include <vector>

#include "platform/lessonarykit/cli/LSKToolCommand.h"

class MXKEndBeamcastClassInfoForInvitationSessionCommand : public LSKToolCommand {
 public:
  static std::optional<std::vector<std::string>> subcommandPath();
  static std::vector<std::string> aliases() { return {"endBeamcastClassInfo", "ebci"}; }
  static std::string commandDescription() {
    return "End displaying Class Info via Beamcast for the current invitation session.";
  }
  static bool mentorixCommand() { return true; }

  std::shared_ptr<KXTTaskRequest> requestWithArguments(const LSKToolArgumentList& arguments) override;
};
