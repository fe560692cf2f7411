#pragma once
// "endExternalDisplayClassInfo" ("eedci"): stops showing the class information
// on an external display (the same request without a display).
// The daemon refuses it when no invitation session is active.

#include <optional>
#include <string>
#include <vector>

#include "platform/lessonarykit/cli/LSKToolCommand.h"

class MXKEndExternalDisplayClassInfoForInvitationSessionCommand : public LSKToolCommand {
 public:
  static std::optional<std::vector<std::string>> subcommandPath();
  static std::vector<std::string> aliases() { return {"endExternalDisplayClassInfo", "eedci"}; }
  static std::string commandDescription() {
    return "End displaying Class Info on an external display for the current invitation session.";
  }
  static bool mentorixCommand() { return true; }

  std::shared_ptr<KXTTaskRequest> requestWithArguments(const LSKToolArgumentList& arguments) override;
};
