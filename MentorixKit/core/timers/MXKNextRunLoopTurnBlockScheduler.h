#pragma once
// Coalesces any number of requests into one run of a block on a later turn of
// the main run loop. Main thread only.

#include <functional>

#include "platform/foundation/PFObject.h"

class MXKNextRunLoopTurnBlockScheduler : public PFObject {
 public:
  explicit MXKNextRunLoopTurnBlockScheduler(std::function<void()> block);

  // Hold the scheduler with std::shared_ptr: a queued turn keeps it alive.
  void scheduleInvocation();
  // The queued turn still comes but skips the block.
  void unscheduleInvocation() { canceled_ = true; }

 private:
  std::function<void()> block_;
  bool scheduled_ = false;
  bool canceled_ = false;
};
