/*
 * Asks for the eviction of a single agenda; the empty list is refused first because front() needs
 * at least one argument.
 */
#include "MentorixKit/tool/MXKEvictAgendaCommand.h"

#include "MentorixKit/agenda_store/MXKAgendaRequests.h"

LSK_REGISTER_TOOL_COMMAND(MXKEvictAgendaCommand);

std::shared_ptr<KXTTaskRequest> MXKEvictAgendaCommand::requestWithArguments(const LSKToolArgumentList& arguments) {
  if (arguments.empty()) return refuseArguments("missing the agenda identifier");
  auto request = std::make_shared<MXKEvictAgendaRequest>();
  request->setAgendaIdentifier(arguments.front());
  return request;
}
