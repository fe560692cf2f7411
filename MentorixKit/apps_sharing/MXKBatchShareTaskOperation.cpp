/*
 * Sends one share and holds its trackers back until the share says it has started. make() connects
 * the batch to the share, main() queues the share, and then either the start notification or the
 * share's early end leads to startTrackers(), which runs the base batch. Once the trackers have
 * started, the end of the share no longer matters here and the trackers decide the outcome.
 */
#include "MentorixKit/apps_sharing/MXKBatchShareTaskOperation.h"

#include <algorithm>

#include "MentorixKit/apps_sharing/MXKShareOperation.h"
#include "MentorixKit/protocol/MXKTaskRequestAdditions.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/kestrix/KXTRunLoopAdditions.h"

MXKBatchShareTaskOperation::MXKBatchShareTaskOperation(
    std::vector<std::shared_ptr<KXTRemoteTaskOperation>> trackingOperations,
    std::shared_ptr<KXTRemoteTaskOperation> shareOperation)
    : KXTBatchRemoteTaskOperation(std::move(trackingOperations)), shareOperation_(std::move(shareOperation)) {}

std::shared_ptr<MXKBatchShareTaskOperation> MXKBatchShareTaskOperation::make(
    std::vector<std::shared_ptr<KXTRemoteTaskOperation>> trackingOperations,
    std::shared_ptr<KXTRemoteTaskOperation> shareOperation) {
  auto batch = std::make_shared<MXKBatchShareTaskOperation>(std::move(trackingOperations), std::move(shareOperation));
  if (batch->shareOperation_) {
    batch->shareOperation_->setNotificationDelegate(batch);
    // The batch owns the share operation, which keeps this handler; a strong capture would make a
    // cycle and neither would be freed.
    std::weak_ptr<MXKBatchShareTaskOperation> weak = batch;
    batch->shareOperation_->addTargetSelectorForOperationEvents(
        nullptr,
        [weak](const std::shared_ptr<KXTOperation>&) {
          if (auto self = weak.lock()) self->shareDidFinish();
        },
        KXTOperationEventFinished);
  }
  return batch;
}

void MXKBatchShareTaskOperation::main() {
  const auto& trackers = remoteTaskOperations();
  // One tracker with a request and no custom error is enough to send the share: with three
  // trackers, two of them failed in advance, it still goes out.
  const bool anyToSend = std::any_of(trackers.begin(), trackers.end(), [](const auto& tracker) {
    return tracker->request() && !mxk_customError(*tracker->request());
  });
  if (shareOperation_ && anyToSend) {
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(shareOperation_);
    return;
  }
  // Nothing to follow: the pre-failed trackers (or none) finish, and the
  // share is never sent.
  startTrackers();
}

void MXKBatchShareTaskOperation::startTrackers() {
  // main(), the start notification and the early end of the share can all lead here, but the base
  // batch must run only once.
  if (trackersStarted_) return;
  trackersStarted_ = true;
  KXTBatchRemoteTaskOperation::main();
}

void MXKBatchShareTaskOperation::taskOperationDidPostNotificationWithNameUserInfo(
    const std::shared_ptr<KXTRemoteTaskOperation>& operation, const std::string& name, const PFValue::Dictionary&) {
  if (operation != shareOperation_ || name != MXKShareOperationDidStartNotification) return;
  // trackersStarted_ belongs to the main thread, so the decision is made there; the strong capture
  // keeps the batch alive until the block runs.
  kxt_performBlockOnMainRunLoop([self = sharedAs<MXKBatchShareTaskOperation>()] {
    if (!self->isFinished() && !self->shareError_) self->startTrackers();
  });
}

void MXKBatchShareTaskOperation::shareDidFinish() {
  if (trackersStarted_ || isFinished()) return;
  // The share ended before it started its trackers: they have nothing to
  // follow, so they end unsent and the batch reports the share's error.
  shareError_ = shareOperation_->error() ? shareOperation_->error() : KXTErrorWithCodeAndUserInfo(KXTErrorCancelled);
  for (const auto& tracker : remoteTaskOperations()) tracker->cancel();
  startTrackers();
}

PFErrorRef MXKBatchShareTaskOperation::trackingErrorForOperation(const KXTRemoteTaskOperation& tracker) const {
  // A tracker that failed in advance keeps its own error, which says more about that member than
  // the share's does.
  if (shareError_ && tracker.request() && !mxk_customError(*tracker.request())) return shareError_;
  return tracker.error();
}

void MXKBatchShareTaskOperation::remoteTaskOperationDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>&) {
  // With three trackers the third finish makes the counts equal, and only then does the batch end
  // with the share's error. Without a share error this override only counts.
  if (++finishedTrackers_ == remoteTaskOperations().size() && shareError_) endOperationWithError(shareError_);
}

void MXKBatchShareTaskOperation::didCancel() {
  if (shareOperation_) shareOperation_->cancel();
  KXTBatchRemoteTaskOperation::didCancel();
}
