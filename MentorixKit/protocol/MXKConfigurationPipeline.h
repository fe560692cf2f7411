#pragma once
// Runs the launch preparation when asked and again 1.0 s after the last of a
// burst of configuration-change notices, and tells its delegate the outcome.
// Failures outside the two known error domains (task framework, transport)
// are retried every 1.0 s without telling the delegate. Main thread.

#include <memory>

#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFObject.h"
#include "platform/kestrix/KXTOperation.h"
#include "platform/lessonarykit/transport/LSKRequestPerformingProtocol.h"

class MXKConfigurationPipeline;
class MXKKernixNotificationSubscription;
class MXKPrepareLessonaryForLaunchOperation;

inline constexpr const char* MXKConfigurationDidChangeNotificationName = "com.vorel.learnerd.configuration.didchange";

class MXKConfigurationPipelineDelegate {
 public:
  virtual ~MXKConfigurationPipelineDelegate() = default;
  virtual void configurationPipelineUnknownPumpingErrorOccurred(MXKConfigurationPipeline& pipeline,
                                                                const PFErrorRef& error) = 0;
  virtual void configurationPipelineConfigurationIsInvalidWithError(MXKConfigurationPipeline& pipeline,
                                                                    const PFErrorRef& error) = 0;
  virtual void configurationPipelinePumpedSuccessfully(MXKConfigurationPipeline& pipeline) = 0;
};

class MXKConfigurationPipeline : public PFObject {
 public:
  static constexpr double kCoalescingInterval = 1.0;
  static constexpr double kRetryInterval = 1.0;

  // Follows no change notices; pipelineWithDaemonProxyDelegate also registers for them.
  MXKConfigurationPipeline(std::shared_ptr<LSKRequestPerformingProtocol> daemonProxy,
                           std::weak_ptr<MXKConfigurationPipelineDelegate> delegate);
  static std::shared_ptr<MXKConfigurationPipeline> pipelineWithDaemonProxyDelegate(
      std::shared_ptr<LSKRequestPerformingProtocol> daemonProxy,
      std::weak_ptr<MXKConfigurationPipelineDelegate> delegate);
  ~MXKConfigurationPipeline() override;

  const std::shared_ptr<LSKRequestPerformingProtocol>& daemonProxy() const { return daemonProxy_; }
  // Whether change notices are followed (tests).
  bool isFollowingChangeNotices() const;

  // Starts a new preparation; one still running is cancelled, so only the
  // latest reports.
  void prepareForLaunch();
  void retryPrepareForLaunch();

  // The notice handler (also for tests): restarts the 1.0 s coalescing timer.
  void configurationDidChange();

 private:
  void registerForChangeNotices();
  void prepareOperationDidFinish(const KXTOperationRef& operation);

  std::shared_ptr<LSKRequestPerformingProtocol> daemonProxy_;
  std::weak_ptr<MXKConfigurationPipelineDelegate> delegate_;
  std::shared_ptr<MXKKernixNotificationSubscription> notifySubscription_;
  PFCancelableRef notificationTimer_;
  PFCancelableRef retryTimer_;
  std::shared_ptr<MXKPrepareLessonaryForLaunchOperation> currentPreparation_;
};
