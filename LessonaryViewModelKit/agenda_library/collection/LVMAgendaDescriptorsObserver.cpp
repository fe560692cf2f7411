/*
 * Runs an observe operation on the background queue and hands the deltas decoded from its
 * notifications to the update handler. operation_ marks the current run: beginObserving sets it, a
 * finish or cancel() clears it, and the callbacks compare against it to tell the current run from
 * an earlier one. A finish arms a timer that leads back into beginObserving, so the cycle feeds
 * itself until cancel(). The finish and timer closures hold the observer weakly and do nothing
 * once it is gone.
 */
#include "LessonaryViewModelKit/agenda_library/collection/LVMAgendaDescriptorsObserver.h"

#include <algorithm>

#include "LessonaryViewModelKit/foundation/texts/LVMLoggers.h"
#include "MentorixKit/agenda_model/MXKAgendaDescriptorsDelta.h"
#include "MentorixKit/agenda_store/MXKAgendaRequests.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/transport/LSKRequestPerformingProtocol.h"

LVMAgendaDescriptorsObserver::LVMAgendaDescriptorsObserver(std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer,
                                                           UpdateHandler updateHandler)
    : requestPerformer_(std::move(requestPerformer)), updateHandler_(std::move(updateHandler)) {
  PF_ASSERT(requestPerformer_ && updateHandler_, "%@ needs a request performer and an update handler",
            "LVMAgendaDescriptorsObserver");
}

LVMAgendaDescriptorsObserver::~LVMAgendaDescriptorsObserver() {
  // Weak pointers to the observer no longer lock at this point, so the finish that follows this
  // cancel schedules no restart.
  if (operation_) operation_->cancel();
}

void LVMAgendaDescriptorsObserver::beginObserving() {
  PF_ASSERT_MAIN_THREAD();
  // The operation_ check also covers a start made by hand during a pause: the timer then fires,
  // finds a run in place and leaves it alone.
  if (isCancelled_ || operation_) return;
  auto request = std::make_shared<MXKObserveAgendaDescriptorsRequest>();
  request->setHandlesNotifications(true);
  auto operation = requestPerformer_->operationForRequest(request);
  if (!operation) return;
  operation->setNotificationDelegate(sharedAs<LVMAgendaDescriptorsObserver>());
  std::weak_ptr<LVMAgendaDescriptorsObserver> weak = sharedAs<LVMAgendaDescriptorsObserver>();
  operation->addTargetSelectorForOperationEvents(
      shared_from_this(),
      [weak](const std::shared_ptr<KXTOperation>& finished) {
        if (auto observer = weak.lock())
          observer->operationDidFinish(std::static_pointer_cast<KXTRemoteTaskOperation>(finished));
      },
      KXTOperationEventFinished);
  // Set before the operation is queued, because operationDidFinish ignores any operation that is
  // not operation_. A run that ended before the assignment would never be restarted.
  operation_ = operation;
  currentRunDeliveredDelta_ = false;
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
}

void LVMAgendaDescriptorsObserver::taskOperationDidPostNotificationWithNameUserInfo(
    const std::shared_ptr<KXTRemoteTaskOperation>& operation, const std::string& name,
    const PFValue::Dictionary& userInfo) {
  if (name != MXKObserveAgendaDescriptorsNotificationName || userInfo.empty()) return;
  auto delta = MXKAgendaDescriptorsDelta::initWithDictionary(userInfo);
  if (!delta) return;
  // Only a delta from the current operation counts, so a late one from an earlier run cannot
  // shorten the next pause.
  if (operation && operation == operation_) currentRunDeliveredDelta_ = true;
  updateHandler_(delta);
}

void LVMAgendaDescriptorsObserver::operationDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) {
  // A finish that arrives after cancel() has cleared operation_ does not match, so it arms no
  // timer.
  if (!operation || operation != operation_) return;
  operation_.reset();
  if (auto error = operation->error()) {
    lvm_lessonaryGeneral().info("Observe agenda descriptors operation did finish with error: %{public}@",
                                error->verboseDescription());
  }
  // A run that delivered something was a working connection: start over
  // after the first pause. Runs in a row that delivered nothing wait twice
  // as long each time.
  if (currentRunDeliveredDelta_) restartDelay_ = initialRestartDelay;
  // Read before the doubling, so the stored value is for the run after this one. With no deltas at
  // all the pauses are 1, 2, 4, 8, 16, then 30 (32 capped) from there on.
  const double delay = restartDelay_;
  restartDelay_ = std::min(maximumRestartDelay, restartDelay_ * 2);
  std::weak_ptr<LVMAgendaDescriptorsObserver> weak = sharedAs<LVMAgendaDescriptorsObserver>();
  restartTimer_ = PFRunLoop::main().scheduleTimer(delay, [weak] {
    if (auto observer = weak.lock()) observer->beginObserving();
  });
}

void LVMAgendaDescriptorsObserver::cancel() {
  if (isCancelled_) return;
  // Set before the operation is cancelled, so a restart armed by a finish during that call would
  // still stop at the first check in beginObserving.
  isCancelled_ = true;
  restartTimer_.reset();
  if (operation_) operation_->cancel();
  operation_.reset();
}
