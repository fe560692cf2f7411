/*
 * Ends the Beamcast display with a request left just as constructed; the arguments are not read,
 * so extra words neither fail nor change it.
 */
#include "MentorixKit/tool/MXKEndBeamcastClassInfoForInvitationSessionCommand.h"

#include "MentorixKit/protocol/MXKClassSessionRequests.h"
#include "MentorixKit/tool/MXKToolAreas.h"

LSK_REGISTER_TOOL_COMMAND(MXKEndBeamcastClassInfoForInvitationSessionCommand);

// Defined here, which keeps MXKToolAreas.h out of the header.
std::optional<std::vector<std::string>> MXKEndBeamcastClassInfoForInvitationSessionCommand::subcommandPath() {
  return MXKClassInfoForInvitationSessionToolArea::subareaPath();
}

std::shared_ptr<KXTTaskRequest> MXKEndBeamcastClassInfoForInvitationSessionCommand::requestWithArguments(
    const LSKToolArgumentList&) {
  // Nothing to show on: the display ends.
  return std::make_shared<MXKBeamcastClassInfoForInvitationSessionRequest>();
}
