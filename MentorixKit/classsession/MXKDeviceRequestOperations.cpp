// The two handlers that carry a wrapped request to one device: by pair
// (MXKStudentDevicePairRequestOperation) and by device identifier
// (MXKRemoteDeviceRequestOperation).

#include "MentorixKit/catalog/MXKCatalogOperationSupport.h"
#include "MentorixKit/classsession/MXKClassSessionHandlerSupport.h"
#include "MentorixKit/classsession/MXKLessonaryManager.h"
#include "MentorixKit/classsession/MXKRemoteDeviceRequestOperation.h"
#include "MentorixKit/classsession/MXKStudentDevicePairRequestOperation.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/protocol/MXKDeviceRequestWrappers.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFLogBatch.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTOperationQueue.h"

namespace {
// A lock of a class is a request per device: the log has a line per
// batch at info (each device's at debug).
PFLogBatch& deviceRequestsLog() {
  // Allocated once on first use and not destroyed, so no static destructor can take it away from
  // handlers that still log while the process exits.
  static auto* batch = new PFLogBatch(mxk_lessonaryOperation(), PFLogLevel::Info, kMXKDeviceLogBatchWindowSeconds);
  return *batch;
}

// Names the request inside the wrapper rather than the wrapper itself; the text is "(null)" when
// the operation has none.
std::string carriedRequestClassName(const KXTTaskOperation& operation) {
  auto request = mxk_remoteRequest(operation);
  return request ? request->className() : std::string("(null)");
}

// Registers the handler's three receivers on the device's operation, in the
// order progress, success, failure; the handler is held weakly.
template <class Handler>
void followDeviceOperation(const std::shared_ptr<Handler>& handler, const KXTRemoteTaskOperationRef& remote,
                           void (Handler::*progressed)(const std::shared_ptr<KXTOperation>&),
                           void (Handler::*succeeded)(const std::shared_ptr<KXTOperation>&),
                           void (Handler::*failed)(const std::shared_ptr<KXTOperation>&)) {
  // The handler keeps the device's operation in remoteTaskOperation_ and that operation keeps
  // these receivers, so a strong capture would form a cycle that frees neither.
  std::weak_ptr<Handler> weak = handler;
  // Turns a member function into a receiver. The lock keeps the handler alive for the length of
  // the call, and an event that arrives after the handler is gone does nothing.
  auto receiver = [weak](void (Handler::*action)(const std::shared_ptr<KXTOperation>&)) {
    return [weak, action](const std::shared_ptr<KXTOperation>& operation) {
      if (auto strong = weak.lock()) (strong.get()->*action)(operation);
    };
  };
  remote->addTargetSelectorForOperationEvents(nullptr, receiver(progressed), KXTOperationEventProgressed);
  remote->addTargetSelectorForOperationEvents(nullptr, receiver(succeeded), KXTOperationEventSucceeded);
  remote->addTargetSelectorForOperationEvents(nullptr, receiver(failed), KXTOperationEventFailed);
}

// The device's counts become the handler's, total first.
void copyDeviceProgress(KXTOperation& handler, const KXTOperation& remote) {
  // A progress event can arrive when the handler is not running, for example after it has ended;
  // its counts are then left as they are.
  if (!handler.isExecuting()) return;
  // Total first keeps the completed count from passing a stale total. With the handler at 0 of 1
  // and the device at 3 of 10, the handler goes through 0 of 10 to 3 of 10, not through 3 of 1.
  handler.setTotalUnitCount(remote.totalUnitCount());
  handler.setCompletedUnitCount(remote.completedUnitCount());
}

// Queues the device's operation; a cancel that came before the operation
// existed reaches it now.
void startDeviceOperation(const KXTOperation& handler, const KXTRemoteTaskOperationRef& remote) {
  // The receivers must be registered before this call, since the operation may start, and even
  // finish, as soon as it is queued.
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(remote);
  // A cancel before this point found remoteTaskOperation_ still null and did nothing, so the flag
  // is checked here. A later cancel goes through the block that didCancel posts to the main run
  // loop, which runs after runWithRequest has returned.
  if (handler.isCanceled()) remote->cancel();
}
}  // namespace

// --- By pair --------------------------------------------------------------------

bool MXKStudentDevicePairRequestOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request,
                                                           PFErrorRef* error) {
  // The checks stop at the first failure, so the error describes only that one. runWithRequest
  // relies on them: it casts the request and uses both fields without looking again.
  auto pair = mxk_validatedRequest<MXKStudentDevicePairRequest>(request, error);
  return pair &&
         mxk_requireField(pair->studentDevicePairIdentifier() != nullptr, "request.studentDevicePairIdentifier", error) &&
         mxk_requireField(pair->remoteRequest() != nullptr, "request.remoteRequest", error);
}

// Wraps the request in an operation for the pair's device, attaches this handler to it and queues
// it. The handler stays running after this returns and ends when the device's operation reports
// success or failure.
void MXKStudentDevicePairRequestOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  // remoteTaskOperation_ is written here and read by the cancel block, both on the main thread,
  // which is why it needs no lock.
  PF_ASSERT_MAIN_THREAD();
  auto pairRequest = std::static_pointer_cast<MXKStudentDevicePairRequest>(request);
  remoteTaskOperation_ = mxk_daemonLessonaryManager()->taskOperationToPerformRequestOnStudentDevicePair(
      pairRequest->remoteRequest(), pairRequest->studentDevicePairIdentifier());
  auto self = sharedAs<MXKStudentDevicePairRequestOperation>();
  // Set before the operation is queued so that no early notification is missed. The handler by
  // device identifier sets no such delegate, so only this one passes the device's notifications
  // on.
  remoteTaskOperation_->setNotificationDelegate(std::static_pointer_cast<KXTTaskOperationNotificationDelegate>(self));
  followDeviceOperation(self, remoteTaskOperation_, &MXKStudentDevicePairRequestOperation::remoteTaskDidProgress,
                        &MXKStudentDevicePairRequestOperation::remoteTaskDidSucceed,
                        &MXKStudentDevicePairRequestOperation::remoteTaskDidFail);
  startDeviceOperation(*this, remoteTaskOperation_);
}

// Moves the cancel to the main thread, where remoteTaskOperation_ is set. The block holds the
// handler strongly, so it still exists when the block runs.
void MXKStudentDevicePairRequestOperation::didCancel() {
  auto self = sharedAs<MXKStudentDevicePairRequestOperation>();
  PFRunLoop::main().performBlock([self] { self->cancelRemoteOperation(); });
}

// Cancels only the device's operation. The handler is not ended here; that is left to the success
// and failure receivers.
void MXKStudentDevicePairRequestOperation::cancelRemoteOperation() {
  if (remoteTaskOperation_) remoteTaskOperation_->cancel();
}

void MXKStudentDevicePairRequestOperation::remoteTaskDidProgress(const std::shared_ptr<KXTOperation>& operation) {
  copyDeviceProgress(*this, *operation);
}

void MXKStudentDevicePairRequestOperation::remoteTaskDidSucceed(const std::shared_ptr<KXTOperation>& operation) {
  endOperationWithResultObject(operation->resultObject());
}

// The device's error goes to the requester unchanged, so it reads as if the request had been
// performed here.
void MXKStudentDevicePairRequestOperation::remoteTaskDidFail(const std::shared_ptr<KXTOperation>& operation) {
  endOperationWithError(operation->error());
}

void MXKStudentDevicePairRequestOperation::taskOperationDidPostNotificationWithNameUserInfo(
    const std::shared_ptr<KXTRemoteTaskOperation>&, const std::string& name, const PFValue::Dictionary& userInfo) {
  // Passes a device's notification on under its own name and user info. One that arrives while the
  // handler is not running is dropped.
  if (isExecuting()) postNotificationWithName(name, userInfo);
}

// --- By device ----------------------------------------------------------------

bool MXKRemoteDeviceRequestOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request,
                                                      PFErrorRef* error) {
  // The identifier must be present because runWithRequest dereferences the optional. Only presence
  // is checked here, not whether such a device is connected.
  auto device = mxk_validatedRequest<MXKRemoteDeviceRequest>(request, error);
  return device && mxk_requireField(device->deviceIdentifier().has_value(), "request.deviceIdentifier", error) &&
         mxk_requireField(device->remoteRequest() != nullptr, "request.remoteRequest", error);
}

// Works like the handler by pair, but finds the device by its identifier and logs its steps, at
// debug for each device and at info for the batch.
void MXKRemoteDeviceRequestOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  PF_ASSERT_MAIN_THREAD();
  auto deviceRequest = std::static_pointer_cast<MXKRemoteDeviceRequest>(request);
  const auto& deviceIdentifier = *deviceRequest->deviceIdentifier();
  PF_LOG_DEBUG(mxk_lessonaryOperation(), "%{public}@: Performing request %{public}@ on device with identifier %{public}@",
               description(), deviceRequest->remoteRequest()->description(), deviceIdentifier);
  // Asking first avoids building the text when the line would not be written. The text names the
  // request class and not the device, so the notes for a whole class of devices read the same and
  // suit one batch line.
  if (deviceRequestsLog().isEnabled())
    deviceRequestsLog().note("Performing request " + deviceRequest->remoteRequest()->className() + " on devices");
  remoteTaskOperation_ = mxk_daemonLessonaryManager()->taskOperationToPerformRequestOnDeviceWithIdentifier(
      deviceRequest->remoteRequest(), deviceIdentifier);
  followDeviceOperation(sharedAs<MXKRemoteDeviceRequestOperation>(), remoteTaskOperation_,
                        &MXKRemoteDeviceRequestOperation::remoteTaskDidProgress,
                        &MXKRemoteDeviceRequestOperation::remoteTaskDidSucceed,
                        &MXKRemoteDeviceRequestOperation::remoteTaskDidFail);
  startDeviceOperation(*this, remoteTaskOperation_);
}

// As in the handler by pair, the cancel is carried out on the main thread, with the handler kept
// alive until then.
void MXKRemoteDeviceRequestOperation::didCancel() {
  auto self = sharedAs<MXKRemoteDeviceRequestOperation>();
  PFRunLoop::main().performBlock([self] { self->cancelRemoteOperation(); });
}

// Null until runWithRequest has made the operation; a cancel that early is picked up by
// startDeviceOperation.
void MXKRemoteDeviceRequestOperation::cancelRemoteOperation() {
  if (remoteTaskOperation_) remoteTaskOperation_->cancel();
}

void MXKRemoteDeviceRequestOperation::remoteTaskDidProgress(const std::shared_ptr<KXTOperation>& operation) {
  copyDeviceProgress(*this, *operation);
}

void MXKRemoteDeviceRequestOperation::remoteTaskDidSucceed(const std::shared_ptr<KXTOperation>& operation) {
  PF_LOG_DEBUG(mxk_lessonaryOperation(), "%{public}@: Operation did succeed", description());
  // Like the note at the start, it leaves the device out, so successes of the same request class
  // share their wording.
  if (deviceRequestsLog().isEnabled())
    deviceRequestsLog().note("Request " + carriedRequestClassName(*this) + " did succeed on devices");
  endOperationWithResultObject(operation->resultObject());
}

void MXKRemoteDeviceRequestOperation::remoteTaskDidFail(const std::shared_ptr<KXTOperation>& operation) {
  // Failures are not batched: each gets its own info line, because the error can differ from
  // device to device.
  mxk_lessonaryOperation().info("%{public}@: Operation did fail %@", description(),
                                PFVerboseDescription(operation->error()));
  endOperationWithError(operation->error());
}
