/*
 * Starts an observing request with this command as its notification delegate and prints the
 * dictionary of each notification until the operation is canceled.
 */
#include "MentorixKit/tool/MXKObserveAgendaMigrationAvailabilityCommand.h"

#include "MentorixKit/agenda_store/MXKAgendaRequests.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/kestrix/KXTTaskClient.h"
#include "platform/lessonarykit/cli/LSKToolLog.h"

LSK_REGISTER_TOOL_COMMAND(MXKObserveAgendaMigrationAvailabilityCommand);

std::shared_ptr<KXTOperation> MXKObserveAgendaMigrationAvailabilityCommand::operationWithClientArguments(
    const std::shared_ptr<KXTTaskClient>& client, const LSKToolArgumentList& arguments) {
  // The arguments are ignored; "-json" only shapes errors.
  arrayByParsingAndRemovingArgumentFlags(arguments);
  auto request = std::make_shared<MXKObserveAgendaMigrationAvailabilityRequest>();
  // What gets printed comes from notifications, not from a result object, so the request is marked
  // as handling them.
  request->setHandlesNotifications(true);
  auto operation = client->prepareTaskOperationForRequest(request);
  operation->setNotificationDelegate(sharedAs<MXKObserveAgendaMigrationAvailabilityCommand>());
  return operation;
}

void MXKObserveAgendaMigrationAvailabilityCommand::remoteTaskDidFinish(
    const std::shared_ptr<KXTRemoteTaskOperation>& operation) {
  // Interrupting the tool is how observing ends: not a failure.
  if (operation && operation->isCanceled()) return;
  // Endings other than a cancellation, errors included, are left to the base class.
  MXKToolCommand::remoteTaskDidFinish(operation);
}

void MXKObserveAgendaMigrationAvailabilityCommand::taskOperationDidPostNotificationWithNameUserInfo(
    const std::shared_ptr<KXTRemoteTaskOperation>&, const std::string&, const PFValue::Dictionary& userInfo) {
  // The name is not checked, so whichever notification reaches this delegate is printed. The
  // dictionary is wrapped in a PFValue to be formatted as one text.
  LSKToolLogText(PFFormat("%@", PFValue(userInfo)));
}
