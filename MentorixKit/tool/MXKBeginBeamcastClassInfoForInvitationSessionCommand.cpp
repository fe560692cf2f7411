/*
 * Registers the command and turns its first argument into the route of a class information
 * request. A missing argument and an empty one are refused with separate messages, before a
 * request is created.
 */
#include "MentorixKit/tool/MXKBeginBeamcastClassInfoForInvitationSessionCommand.h"

#include "MentorixKit/protocol/MXKClassSessionRequests.h"
#include "MentorixKit/tool/MXKToolAreas.h"

LSK_REGISTER_TOOL_COMMAND(MXKBeginBeamcastClassInfoForInvitationSessionCommand);

std::optional<std::vector<std::string>> MXKBeginBeamcastClassInfoForInvitationSessionCommand::subcommandPath() {
  return MXKClassInfoForInvitationSessionToolArea::subareaPath();
}

std::shared_ptr<KXTTaskRequest> MXKBeginBeamcastClassInfoForInvitationSessionCommand::requestWithArguments(
    const LSKToolArgumentList& arguments) {
  if (arguments.empty()) return refuseArguments("missing the route identifier");
  // A shell can pass "" as an argument, which the count check above lets through.
  if (arguments.front().empty()) return refuseArguments("the route identifier is empty");
  auto request = std::make_shared<MXKBeamcastClassInfoForInvitationSessionRequest>();
  request->setRouteUID(arguments.front());
  return request;
}
