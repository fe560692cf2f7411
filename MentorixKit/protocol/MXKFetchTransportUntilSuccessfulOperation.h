#pragma once
// Asks a transport provider for a transport until it gets one: the first
// attempt after a delay, each retry after another. It ends only with the
// transport (its result object) or by cancellation (404). Timers run on the
// main run loop.

#include <memory>

#include "platform/foundation/PFCancelable.h"
#include "platform/kestrix/KXTOperation.h"
#include "platform/lessonarykit/transport/LSKTransportProviding.h"

class MXKFetchTransportUntilSuccessfulOperation : public KXTOperation {
 public:
  MXKFetchTransportUntilSuccessfulOperation(std::shared_ptr<LSKTransportProviding> transportProvider,
                                            double delayBeforeFirstAttempt, double delayBetweenSubsequentAttempts);

 protected:
  void main() override;
  void didCancel() override;

 private:
  void scheduleAttemptAfterDelay(double delay);
  void attempt();

  std::shared_ptr<LSKTransportProviding> transportProvider_;
  double delayBeforeFirstAttempt_;
  double delayBetweenSubsequentAttempts_;
  PFCancelableRef fetchTimer_;  // main thread
};
