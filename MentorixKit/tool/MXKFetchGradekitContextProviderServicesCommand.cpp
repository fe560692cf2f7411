/*
 * Fetches the context provider services once or, with "-w", keeps listening for changes. The two
 * modes share one request class and one operation: remoteTaskDidFinish prints the final answer,
 * while the notification callback prints each update that arrives in between.
 */
#include "MentorixKit/tool/MXKFetchGradekitContextProviderServicesCommand.h"

#include <algorithm>

#include "MentorixKit/apps_sharing/MXKFetchPrintableGradekitContextProviderServicesOperation.h"
#include "MentorixKit/apps_sharing/MXKGradekitPayloads.h"
#include "MentorixKit/protocol/MXKSharingRequests.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/kestrix/KXTTaskClient.h"
#include "platform/lessonarykit/cli/LSKToolLog.h"

LSK_REGISTER_TOOL_COMMAND(MXKFetchGradekitContextProviderServicesCommand);

std::shared_ptr<KXTTaskRequest> MXKFetchGradekitContextProviderServicesCommand::requestWithArguments(
    const LSKToolArgumentList& arguments) {
  auto request = std::make_shared<MXKFetchPrintableGradekitContextProviderServicesRequest>();
  // "-w" counts at any position, and other arguments are ignored. Watching and handling
  // notifications are switched on together, since the updates reach this command as notifications.
  if (std::find(arguments.begin(), arguments.end(), "-w") != arguments.end()) {
    request->setWatching(true);
    request->setHandlesNotifications(true);
  }
  return request;
}

std::shared_ptr<KXTOperation> MXKFetchGradekitContextProviderServicesCommand::operationWithClientArguments(
    const std::shared_ptr<KXTTaskClient>& client, const LSKToolArgumentList& arguments) {
  // The base class makes the operation; this override only adds the delegate before handing it
  // back, so the command is in place when the caller receives it.
  auto operation = LSKToolCommand::operationWithClientArguments(client, arguments);
  if (auto remote = std::dynamic_pointer_cast<KXTRemoteTaskOperation>(operation))
    remote->setNotificationDelegate(sharedAs<MXKFetchGradekitContextProviderServicesCommand>());
  return operation;
}

void MXKFetchGradekitContextProviderServicesCommand::remoteTaskDidFinish(
    const std::shared_ptr<KXTRemoteTaskOperation>& operation) {
  // Interrupting the tool is how watching ends: not a failure.
  if (operation && operation->isCanceled()) return;
  // Read only after the check for cancellation, so that an interrupted watch is not examined for a
  // result.
  auto result = resultObjectOfClass<MXKFetchPrintableGradekitContextProviderServicesResultObject>(operation);
  if (!result) return;
  LSKToolLogText(result->description());
}

void MXKFetchGradekitContextProviderServicesCommand::taskOperationDidPostNotificationWithNameUserInfo(
    const std::shared_ptr<KXTRemoteTaskOperation>&, const std::string& name, const PFValue::Dictionary& userInfo) {
  // Notifications with other names are ignored.
  if (name != MXKFetchPrintableGradekitContextProviderServicesDidUpdateServicesNotification) return;
  // An update without the key prints an empty value instead of being dropped.
  auto services = userInfo.find("availableServices");
  LSKToolLogText(PFFormat("%@", services == userInfo.end() ? PFValue() : services->second));
}
