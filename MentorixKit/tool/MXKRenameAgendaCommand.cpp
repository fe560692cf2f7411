/*
 * Turns exactly two arguments, the agenda identifier and then the new name, into one rename
 * request; any other count is refused before a request object exists.
 */
#include "MentorixKit/tool/MXKRenameAgendaCommand.h"

#include "MentorixKit/agenda_store/MXKAgendaRequests.h"

LSK_REGISTER_TOOL_COMMAND(MXKRenameAgendaCommand);

std::shared_ptr<KXTTaskRequest> MXKRenameAgendaCommand::requestWithArguments(const LSKToolArgumentList& arguments) {
  if (arguments.size() < 2) return refuseArguments("missing the agenda identifier or the new name");
  if (arguments.size() > 2) return refuseArguments("too many arguments");
  auto request = std::make_shared<MXKRenameAgendaRequest>();
  request->setAgendaIdentifier(arguments[0]);
  request->setName(arguments[1]);
  return request;
}
