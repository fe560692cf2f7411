/*
 * Turns the argument list into a fetch request and prints the agendas of the reply as one JSON
 * object. A reply that cannot be converted ends in an error line and exit status 1.
 */
#include "MentorixKit/tool/MXKFetchAgendasCommand.h"

#include "MentorixKit/agenda_store/MXKAgendaRequests.h"
#include "MentorixKit/agenda_store/MXKAgendaResultObjects.h"
#include "MentorixKit/core/storage/MXKJSONConverter.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/cli/LSKToolLog.h"

LSK_REGISTER_TOOL_COMMAND(MXKFetchAgendasCommand);

std::shared_ptr<KXTTaskRequest> MXKFetchAgendasCommand::requestWithArguments(const LSKToolArgumentList& arguments) {
  auto request = std::make_shared<MXKFetchAgendasRequest>();
  // With no arguments the identifiers stay unset, which is how the request asks for every agenda.
  if (!arguments.empty()) request->setAgendaIdentifiers(arguments);
  return request;
}

void MXKFetchAgendasCommand::remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) {
  auto result = resultObjectOfClass<MXKFetchAgendasResultObject>(operation);
  if (!result) return;
  // Each agenda in its dictionary form, the form its document keeps.
  PFValue::Dictionary agendas;
  // A reply without agendas counts as an empty dictionary, and a null agenda keeps its key with an
  // empty value.
  for (const auto& [identifier, agenda] : result->agendasByIdentifier().value_or(MXKAgendasByIdentifier::value_type{}))
    agendas.emplace(identifier, agenda ? PFValue(agenda->dictionaryValue()) : PFValue());
  auto json = mxk_JSONRepresentation(agendas);
  if (!json) {
    LSKToolLogError("Error: The agendas cannot be written as JSON.");
    return setExitStatus(1);
  }
  LSKToolLogText(*json);
}
