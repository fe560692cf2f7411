/*
 * Registers the command and turns its first argument into the screen of a class information
 * request. A missing argument and an empty one are refused with separate messages, before a
 * request is created.
 */
#include "MentorixKit/tool/MXKBeginExternalDisplayClassInfoForInvitiationSessionCommand.h"

#include "MentorixKit/protocol/MXKClassSessionRequests.h"
#include "MentorixKit/tool/MXKToolAreas.h"

LSK_REGISTER_TOOL_COMMAND(MXKBeginExternalDisplayClassInfoForInvitiationSessionCommand);

std::optional<std::vector<std::string>> MXKBeginExternalDisplayClassInfoForInvitiationSessionCommand::subcommandPath() {
  return MXKClassInfoForInvitationSessionToolArea::subareaPath();
}

std::shared_ptr<KXTTaskRequest> MXKBeginExternalDisplayClassInfoForInvitiationSessionCommand::requestWithArguments(
    const LSKToolArgumentList& arguments) {
  if (arguments.empty()) return refuseArguments("missing the screen identifier");
  // A quoted empty argument passes the count check above, so it needs this check of its own.
  if (arguments.front().empty()) return refuseArguments("the screen identifier is empty");
  auto request = std::make_shared<MXKExternalDisplayClassInfoForInvitationSessionRequest>();
  request->setScreenIdentifier(arguments.front());
  return request;
}
