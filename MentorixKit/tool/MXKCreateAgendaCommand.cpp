/*
 * Turns one command-line argument into a create request and, once the daemon has answered, prints
 * the identifier of the new agenda. An argument list of the wrong length or an answer without a
 * descriptor ends in an error message instead.
 */
#include "MentorixKit/tool/MXKCreateAgendaCommand.h"

#include "MentorixKit/agenda_store/MXKAgendaRequests.h"
#include "MentorixKit/agenda_store/MXKAgendaResultObjects.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/cli/LSKToolLog.h"

LSK_REGISTER_TOOL_COMMAND(MXKCreateAgendaCommand);

std::shared_ptr<KXTTaskRequest> MXKCreateAgendaCommand::requestWithArguments(const LSKToolArgumentList& arguments) {
  // Exactly one argument passes: a name typed as two unquoted words arrives as two arguments and
  // is refused, rather than cut to its first word.
  if (arguments.size() != 1) return refuseArguments(arguments.empty() ? "missing the file name" : "too many arguments");
  auto request = std::make_shared<MXKCreateAgendaRequest>();
  request->setFileName(arguments.front());
  return request;
}

void MXKCreateAgendaCommand::remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) {
  auto result = resultObjectOfClass<MXKCreateAgendaResultObject>(operation);
  if (!result) return;
  if (!result->shallowAgendaDescriptor()) {
    LSKToolLogError("Error: The teacher daemon did not name the new agenda.");
    return setExitStatus(1);
  }
  LSKToolLog("%@", result->shallowAgendaDescriptor()->agendaIdentifier());
}
