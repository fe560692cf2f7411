/*
 * Sends the whole identifier list in one duplicate request and prints the map that comes back.
 * Originals are the keys and copies the values, so a caller can tell which copy belongs to which
 * agenda whatever the order.
 */
#include "MentorixKit/tool/MXKDuplicateAgendaCommand.h"

#include "MentorixKit/agenda_store/MXKAgendaRequests.h"
#include "MentorixKit/agenda_store/MXKAgendaResultObjects.h"
#include "MentorixKit/tool/MXKAgendaToolOutput.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"

LSK_REGISTER_TOOL_COMMAND(MXKDuplicateAgendaCommand);

std::shared_ptr<KXTTaskRequest> MXKDuplicateAgendaCommand::requestWithArguments(const LSKToolArgumentList& arguments) {
  if (arguments.empty()) return refuseArguments("missing the agenda identifiers");
  auto request = std::make_shared<MXKDuplicateAgendasRequest>();
  request->setAgendaIdentifiers(arguments);
  return request;
}

void MXKDuplicateAgendaCommand::remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) {
  auto result = resultObjectOfClass<MXKDuplicateAgendasResultObject>(operation);
  if (!result) return;
  // The command itself is passed along with the map, as the shared helper does the output on its
  // behalf.
  mxk_printAgendaIdentifierMap(*this, result->duplicatedAgendaIdentifiersByOriginalIdentifiers());
}
