/*
 * Watches one entity class and prints a line for each change notification. The request carries the
 * entity name, and the base class builds the operation from it; this command then adds itself as
 * the notification delegate. When a change arrives, the name is read back from the operation's
 * request, so the command keeps no state of its own.
 */
#include "MentorixKit/tool/MXKObserveGradekitDataStoreCommand.h"

#include "MentorixKit/apps_sharing/MXKObserveGradekitDataStoreOperation.h"
#include "MentorixKit/protocol/MXKSharingRequests.h"
#include "platform/foundation/PFAssert.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/kestrix/KXTTaskClient.h"
#include "platform/lessonarykit/cli/LSKToolLog.h"

LSK_REGISTER_TOOL_COMMAND(MXKObserveGradekitDataStoreCommand);

std::shared_ptr<KXTTaskRequest> MXKObserveGradekitDataStoreCommand::requestWithArguments(
    const LSKToolArgumentList& arguments) {
  if (arguments.empty()) return refuseArguments("missing the entity to observe");
  auto request = std::make_shared<MXKObserveGradekitDataStoreRequest>();
  // Only the first argument is used; further ones are ignored.
  request->setEntityNameToObserve(arguments.front());
  request->setHandlesNotifications(true);
  return request;
}

std::shared_ptr<KXTOperation> MXKObserveGradekitDataStoreCommand::operationWithClientArguments(
    const std::shared_ptr<KXTTaskClient>& client, const LSKToolArgumentList& arguments) {
  auto operation = LSKToolCommand::operationWithClientArguments(client, arguments);
  // The base class returns a general operation, and the delegate can be set only on a remote task.
  // A null operation fails the cast too and is returned unchanged.
  if (auto remote = std::dynamic_pointer_cast<KXTRemoteTaskOperation>(operation))
    remote->setNotificationDelegate(sharedAs<MXKObserveGradekitDataStoreCommand>());
  return operation;
}

void MXKObserveGradekitDataStoreCommand::remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) {
  // Interrupting the tool is how observing ends: not a failure.
  if (operation && operation->isCanceled()) return;
  LSKToolCommand::remoteTaskDidFinish(operation);
}

void MXKObserveGradekitDataStoreCommand::taskOperationDidPostNotificationWithNameUserInfo(
    const std::shared_ptr<KXTRemoteTaskOperation>& operation, const std::string& name, const PFValue::Dictionary&) {
  if (name != MXKObserveGradekitDataStoreDataChangedNotificationName) return;
  // The request is the one this command made.
  auto request = std::dynamic_pointer_cast<MXKObserveGradekitDataStoreRequest>(operation->request());
  PF_ASSERT(request != nullptr, "expected %@, got %@", "MXKObserveGradekitDataStoreRequest",
            operation->request() ? operation->request()->className() : std::string("nothing"));
  // With "GKTContext" as the argument this prints "A GKTContext updated."; the notification's own
  // dictionary is not consulted.
  LSKToolLog("A %@ updated.", request->entityNameToObserve().value_or(""));
}
