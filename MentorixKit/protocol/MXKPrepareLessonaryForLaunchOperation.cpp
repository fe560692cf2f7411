/*
 * Runs the launch preparation as a chain of suboperations on the background queue, with the state
 * between them kept in members and advanced on the main thread. main() queues the empty first
 * step, whose end starts fetchConfigurations(); that queues the fetch and the daemon wait side by
 * side. Both report into writeIfNeeded(), which holds back until both are in, then either ends
 * with the stashed error or queues the write. The write's end finishes the whole operation. Every
 * finish handler first checks isExecuting(), so a late report after the end has no effect.
 */
#include "MentorixKit/protocol/MXKPrepareLessonaryForLaunchOperation.h"

#include <string>

#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/protocol/MXKDaemonControlRequests.h"
#include "MentorixKit/protocol/MXKWaitForVSMConfigurationToPopulateRequest.h"
#include "platform/foundation/PFAssert.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRunLoopAdditions.h"
#include "platform/lessonarykit/configuration/LSKFetchLessonaryConfigurationOperation.h"

namespace {

// Step 1 has no work of its own.
class MXKResolveUbiquityContainerDifferencesOperation : public KXTOperation {
 protected:
  // Ends at once with no result and no error; the finished event is what moves the preparation on
  // to the fetch.
  void main() override { endOperationWithResultObject(nullptr); }
};

}  // namespace

MXKPrepareLessonaryForLaunchOperation::MXKPrepareLessonaryForLaunchOperation(
    std::shared_ptr<LSKRequestPerformingProtocol> daemonProxy)
    : daemonProxy_(std::move(daemonProxy)) {
  // Both daemon requests call through the proxy without a null check, so a missing one stops here.
  if (!daemonProxy_) PFFatal(PFFormat("Invalid parameter not satisfying: %@", "daemonProxy"));
}

std::shared_ptr<MXKFileSystemPrimitives> MXKPrepareLessonaryForLaunchOperation::fileSystem() {
  return MXK::P()->fileSystem();
}

std::shared_ptr<MXKPlatformPrimitives> MXKPrepareLessonaryForLaunchOperation::platformPrimitives() {
  return MXK::P()->platform();
}

void MXKPrepareLessonaryForLaunchOperation::main() {
  auto me = sharedAs<MXKPrepareLessonaryForLaunchOperation>();
  // The suboperation members are assigned on the main thread, so the start hops there; the strong
  // capture keeps this operation alive until the block has run.
  kxt_performBlockOnMainRunLoop([me] {
    if (!me->isExecuting()) return;
    // With a cancel already in, no suboperation exists yet whose end could finish the operation,
    // so it ends here.
    if (me->isCanceled()) return me->endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled));
    me->resolveOperation_ = std::make_shared<MXKResolveUbiquityContainerDifferencesOperation>();
    // The member owns the suboperation and the suboperation its handler: a strong capture would
    // close a reference cycle.
    std::weak_ptr<MXKPrepareLessonaryForLaunchOperation> weak = me;
    me->resolveOperation_->addTargetSelectorForOperationEvents(
        me,
        [weak](const KXTOperationRef& op) {
          if (auto s = weak.lock()) s->resolveDidFinish(op);
        },
        KXTOperationEventFinished);
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(me->resolveOperation_);
  });
}

void MXKPrepareLessonaryForLaunchOperation::didCancel() {
  KXTOperation::didCancel();
  auto me = sharedAs<MXKPrepareLessonaryForLaunchOperation>();
  // The cancel goes to the main thread too, rather than read the suboperation members while they
  // change.
  kxt_performBlockOnMainRunLoop([me] { me->cancelSuboperations(); });
}

void MXKPrepareLessonaryForLaunchOperation::cancelSuboperations() {
  if (fetchOperation_) fetchOperation_->cancel();
  if (writeOperation_) writeOperation_->cancel();
  if (resolveOperation_) resolveOperation_->cancel();
  if (waitOperation_) waitOperation_->cancel();
}

void MXKPrepareLessonaryForLaunchOperation::resolveDidFinish(const KXTOperationRef& operation) {
  if (!isExecuting()) return;
  if (operation->error()) return endOperationWithError(operation->error());
  fetchConfigurations();
}

void MXKPrepareLessonaryForLaunchOperation::fetchConfigurations() {
  PF_ASSERT_MAIN_THREAD();
  auto me = sharedAs<MXKPrepareLessonaryForLaunchOperation>();
  std::weak_ptr<MXKPrepareLessonaryForLaunchOperation> weak = me;
  auto& queue = KXTOperationQueue::lsk_backgroundQueue();

  mxk_lessonaryGeneral().info("Fetching configuration");
  // This system never uses sample data (MXKPreferences::useSampleData), so
  // the fetch always reads the computer's own configurations.
  fetchOperation_ = std::make_shared<LSKFetchLessonaryConfigurationOperation>();
  fetchOperation_->setCompletionBlock([weak] {
    if (auto s = weak.lock()) s->fetchDidFinish();
  });

  mxk_lessonaryGeneral().info("Waiting for VSM configuration to populate");
  waitOperation_ = daemonProxy_->operationForRequest(std::make_shared<MXKWaitForVSMConfigurationToPopulateRequest>());
  waitOperation_->addTargetSelectorForOperationEvents(
      me,
      [weak](const KXTOperationRef& op) {
        if (auto s = weak.lock()) s->waitDidFinish(op);
      },
      KXTOperationEventFinished);

  // Both members and handlers are in place before either operation is queued, so a fast finish or
  // a cancel finds them set.
  queue->addOperation(fetchOperation_);
  queue->addOperation(waitOperation_);
}

void MXKPrepareLessonaryForLaunchOperation::fetchDidFinish() {
  if (!isExecuting()) return;
  auto fetch = std::static_pointer_cast<LSKFetchLessonaryConfigurationOperation>(fetchOperation_);
  PFValue::Dictionary configurations;
  // Keys are the numeric type in decimal: a type with value 2 is stored under "2".
  for (const auto& [type, configuration] : fetch->configurationsByType())
    configurations[std::to_string(static_cast<long>(type))] = configuration;
  // Set even when the fetch failed or found nothing: writeIfNeeded() reads a present dictionary,
  // empty or not, as "the fetch has reported".
  configurationsByType_ = std::move(configurations);
  stashError(fetch->error());
  writeIfNeeded();
}

void MXKPrepareLessonaryForLaunchOperation::waitDidFinish(const KXTOperationRef& operation) {
  if (!isExecuting()) return;
  stashError(operation->error());
  waitHasCompleted_ = true;
  writeIfNeeded();
}

void MXKPrepareLessonaryForLaunchOperation::stashError(const PFErrorRef& error) {
  if (error && !stashedError_) stashedError_ = error;
}

void MXKPrepareLessonaryForLaunchOperation::writeIfNeeded() {
  // A cancelled preparation never writes.
  if (isCanceled()) stashError(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled));
  // An error from one side cancels the other at once, so that its report need not be waited out in
  // full.
  if (stashedError_) cancelSuboperations();
  // The first of the two reports stops here; the second passes.
  if (!configurationsByType_ || !waitHasCompleted_) return;
  if (stashedError_) return endOperationWithError(stashedError_);
  if (writeOperation_) return;

  mxk_lessonaryGeneral().info("Writing configuration");
  auto request = std::make_shared<MXKSetMentorixConfigurationRequest>(configurationsByType_);
  writeOperation_ = daemonProxy_->operationForRequest(request);
  auto weak = weakAs<MXKPrepareLessonaryForLaunchOperation>();
  writeOperation_->addTargetSelectorForOperationEvents(
      sharedAs<MXKPrepareLessonaryForLaunchOperation>(),
      [weak](const KXTOperationRef& op) {
        if (auto s = weak.lock()) s->writeDidFinish(op);
      },
      KXTOperationEventFinished);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(writeOperation_);
}

void MXKPrepareLessonaryForLaunchOperation::writeDidFinish(const KXTOperationRef& operation) {
  if (!isExecuting()) return;
  if (operation->error()) return endOperationWithError(operation->error());
  endOperationWithResultObject(nullptr);
}
