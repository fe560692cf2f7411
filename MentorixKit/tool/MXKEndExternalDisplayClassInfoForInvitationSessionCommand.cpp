/*
 * Ends the external display with a request left just as constructed. Setting a display on it would
 * ask for the opposite, and the arguments are not read at all.
 */
#include "MentorixKit/tool/MXKEndExternalDisplayClassInfoForInvitationSessionCommand.h"

#include "MentorixKit/protocol/MXKClassSessionRequests.h"
#include "MentorixKit/tool/MXKToolAreas.h"

LSK_REGISTER_TOOL_COMMAND(MXKEndExternalDisplayClassInfoForInvitationSessionCommand);

std::optional<std::vector<std::string>> MXKEndExternalDisplayClassInfoForInvitationSessionCommand::subcommandPath() {
  return MXKClassInfoForInvitationSessionToolArea::subareaPath();
}

std::shared_ptr<KXTTaskRequest> MXKEndExternalDisplayClassInfoForInvitationSessionCommand::requestWithArguments(
    const LSKToolArgumentList&) {
  // Nothing to show on: the display ends.
  return std::make_shared<MXKExternalDisplayClassInfoForInvitationSessionRequest>();
}
