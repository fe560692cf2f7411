/*
 * Sends all the given identifiers in one delete request, so a single run can remove several
 * agendas; an empty list is refused before a request is built.
 */
#include "MentorixKit/tool/MXKDeleteAgendasCommand.h"

#include "MentorixKit/agenda_store/MXKAgendaRequests.h"

LSK_REGISTER_TOOL_COMMAND(MXKDeleteAgendasCommand);

std::shared_ptr<KXTTaskRequest> MXKDeleteAgendasCommand::requestWithArguments(const LSKToolArgumentList& arguments) {
  if (arguments.empty()) return refuseArguments("missing the agenda identifiers");
  auto request = std::make_shared<MXKDeleteAgendasRequest>();
  request->setAgendaIdentifiers(arguments);
  return request;
}
