/*
 * Gets the configuration prepared again after each change notice and tells the delegate how it
 * went. A notice starts a short timer, the timer starts an operation on a background queue, and
 * the operation's finish event leads to a delegate call or a timed retry. The timers and the
 * current operation are shared by these steps without a lock, which is why the entry points assert
 * the main thread. Callbacks hold the pipeline weakly, so a waiting timer does not keep it alive.
 */
#include "MentorixKit/protocol/MXKConfigurationPipeline.h"

#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/observation/MXKKernixNotificationSubscription.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/protocol/MXKPrepareLessonaryForLaunchOperation.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/lessonarykit/LSKError.h"

MXKConfigurationPipeline::MXKConfigurationPipeline(std::shared_ptr<LSKRequestPerformingProtocol> daemonProxy,
                                                   std::weak_ptr<MXKConfigurationPipelineDelegate> delegate)
    : daemonProxy_(std::move(daemonProxy)), delegate_(std::move(delegate)) {
  if (!daemonProxy_) PFFatal(PFFormat("Invalid parameter not satisfying: %@", "daemonProxy"));
}

// Subscribing is a separate step because weak_from_this gives nothing until a shared_ptr owns the
// object, so the constructor could not do it. This does not start a preparation; that takes a
// notice or a call to prepareForLaunch.
std::shared_ptr<MXKConfigurationPipeline> MXKConfigurationPipeline::pipelineWithDaemonProxyDelegate(
    std::shared_ptr<LSKRequestPerformingProtocol> daemonProxy, std::weak_ptr<MXKConfigurationPipelineDelegate> delegate) {
  auto pipeline = std::make_shared<MXKConfigurationPipeline>(std::move(daemonProxy), std::move(delegate));
  pipeline->registerForChangeNotices();
  return pipeline;
}

MXKConfigurationPipeline::~MXKConfigurationPipeline() {
  // Null when the pipeline was constructed directly and never registered.
  if (notifySubscription_) notifySubscription_->cancel();
}

void MXKConfigurationPipeline::registerForChangeNotices() {
  PF_ASSERT_MAIN_THREAD();
  std::weak_ptr<PFObject> weakSelf = weak_from_this();
  notifySubscription_ = MXKKernixNotificationSubscription::subscriptionForNotificationNameWithHandler(
      MXKConfigurationDidChangeNotificationName, [weakSelf] {
        if (auto self = std::static_pointer_cast<MXKConfigurationPipeline>(weakSelf.lock())) self->configurationDidChange();
      });
  notifySubscription_->resume();
}

bool MXKConfigurationPipeline::isFollowingChangeNotices() const {
  return notifySubscription_ && notifySubscription_->isResumed();
}

void MXKConfigurationPipeline::configurationDidChange() {
  PF_ASSERT_MAIN_THREAD();
  std::weak_ptr<PFObject> weakSelf = weak_from_this();
  // A new notice replaces the waiting timer, so the interval is meant to count from the latest one
  // and a burst of notices to end in one preparation.
  notificationTimer_ = PFRunLoop::main().scheduleTimer(kCoalescingInterval, [weakSelf] {
    if (auto self = std::static_pointer_cast<MXKConfigurationPipeline>(weakSelf.lock())) {
      self->notificationTimer_.reset();
      self->prepareForLaunch();
    }
  });
}

void MXKConfigurationPipeline::prepareForLaunch() {
  PF_ASSERT_MAIN_THREAD();
  mxk_lessonaryGeneral().info("Pipeline is preparing for launch");
  // The preparation starting now takes the place of a waiting retry.
  retryTimer_.reset();
  // Two preparations at once would race their writes and both report; the
  // newer one stands for the configuration as it is now.
  if (currentPreparation_) currentPreparation_->cancel();
  auto operation = std::make_shared<MXKPrepareLessonaryForLaunchOperation>(daemonProxy_);
  // Set before the operation is queued, because prepareOperationDidFinish ignores an operation
  // that is not the current one.
  currentPreparation_ = operation;
  std::weak_ptr<PFObject> weakSelf = weak_from_this();
  operation->addTargetSelectorForOperationEvents(
      shared_from_this(),
      [weakSelf](const KXTOperationRef& op) {
        if (auto self = std::static_pointer_cast<MXKConfigurationPipeline>(weakSelf.lock()))
          self->prepareOperationDidFinish(op);
      },
      KXTOperationEventFinished);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
}

// The interval is the same each time and attempts are not counted, so retries go on for as long as
// preparations end in an error of an unfamiliar domain.
void MXKConfigurationPipeline::retryPrepareForLaunch() {
  mxk_lessonaryGeneral().error("Will retry writing the configuration in %f seconds", kRetryInterval);
  std::weak_ptr<PFObject> weakSelf = weak_from_this();
  retryTimer_ = PFRunLoop::main().scheduleTimer(kRetryInterval, [weakSelf] {
    if (auto self = std::static_pointer_cast<MXKConfigurationPipeline>(weakSelf.lock())) {
      self->retryTimer_.reset();
      self->prepareForLaunch();
    }
  });
}

void MXKConfigurationPipeline::prepareOperationDidFinish(const KXTOperationRef& operation) {
  // A preparation replaced by a newer one says nothing.
  if (operation != currentPreparation_) return;
  // Cleared before the delegate is called, so a delegate that calls prepareForLaunch from its
  // callback does not have the new operation wiped out afterwards.
  currentPreparation_.reset();
  auto preparation = std::static_pointer_cast<MXKPrepareLessonaryForLaunchOperation>(operation);
  auto delegate = delegate_.lock();
  const PFErrorRef& error = operation->error();
  if (!error) {
    if (delegate) delegate->configurationPipelinePumpedSuccessfully(*this);
    return;
  }
  mxk_lessonaryGeneral().error("Failed to prepare for launch with error: %{public}@", error->verboseDescription());
  const bool knownDomain = error->domain() == LSKErrorDomain || error->domain() == MXKErrorDomain;
  // The delegate hears nothing of this failure; only the log does.
  if (!knownDomain) return retryPrepareForLaunch();
  // Among known errors, one that comes after configurations were obtained, or that says shared
  // devices are unsupported, counts as an invalid configuration. An LSKErrorDomain error with no
  // configurations falls through to the unknown-error call below.
  if (preparation->configurationsByType() ||
      error->isErrorWithDomainCode(MXKErrorDomain, MXKErrorCodeSharedDeviceUnsupported)) {
    if (delegate) delegate->configurationPipelineConfigurationIsInvalidWithError(*this, error);
    return;
  }
  if (delegate) delegate->configurationPipelineUnknownPumpingErrorOccurred(*this, error);
}
