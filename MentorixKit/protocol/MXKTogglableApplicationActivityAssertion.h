#pragma once
// Keeps the teacher daemon alive while resumed: an activity-assertion request
// runs in the daemon for exactly as long as the assertion is resumed, and is
// sent again when it ends. Suspending cancels it (the daemon then arms its
// 300 s keep-alive exit); invalidating also tells the daemon to forget this
// process's time-outs. Main thread only.
//
// A request that ends within kRetryPause of being sent (a daemon that cannot
// be reached fails every request at once) is sent again after that pause
// rather than in a tight loop; one that ran longer is sent again at once.

#include <memory>

#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFObject.h"
#include "platform/kestrix/KXTOperation.h"
#include "platform/lessonarykit/transport/LSKRequestPerformingProtocol.h"

class MXKApplicationActivityAssertionRequest;

// Publishes a time-out revocation for a process id; the default broadcasts
// the system-wide name "com.vorel.lessonary.revoke-activity-assertion-timeout".
using MXKTimeoutRevocationPublisher = std::function<void(std::int32_t pid)>;

class MXKTogglableApplicationActivityAssertion : public PFObject {
 public:
  static constexpr double kKeepAliveTimeOut = 300.0;
  static constexpr double kRetryPause = 1.0;

  explicit MXKTogglableApplicationActivityAssertion(std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer,
                                                    MXKTimeoutRevocationPublisher revocationPublisher = nullptr);
  ~MXKTogglableApplicationActivityAssertion() override;

  const std::shared_ptr<LSKRequestPerformingProtocol>& requestPerformer() const { return requestPerformer_; }
  const KXTOperationRef& assertionOperation() const { return assertionOperation_; }
  const std::shared_ptr<MXKApplicationActivityAssertionRequest>& underlyingAssertion() const {
    return underlyingAssertion_;
  }

  bool isValid() const { return valid_; }
  bool isResumed() const { return assertionOperation_ != nullptr; }
  bool isSuspended() const { return !isResumed(); }

  // Both are fatal after invalidate.
  void resume();
  void suspend();
  // Once; leaves a running request to end with the process or its connection.
  void invalidate();

 private:
  void resumeUnderlyingAssertion();
  void suspendUnderlyingAssertion();
  void underlyingAssertionOperationDidFinish(const KXTOperationRef& operation);
  void revokeTimeout();

  std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer_;
  MXKTimeoutRevocationPublisher revocationPublisher_;
  KXTOperationRef assertionOperation_;
  std::shared_ptr<MXKApplicationActivityAssertionRequest> underlyingAssertion_;
  bool valid_ = true;
  double sentAt_ = 0;
  PFCancelableRef retryTimer_;
};
