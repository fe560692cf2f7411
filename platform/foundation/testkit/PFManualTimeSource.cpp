/*
 * Holds timers in a map keyed by deadline and a growing sequence number, and moves each due one to
 * the main run loop as the clock is advanced.
 */
#include "platform/foundation/testkit/PFManualTimeSource.h"

#include <algorithm>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFRunLoop.h"

PFCancelableRef PFManualTimeSource::scheduleAt(double deadline, std::function<void()> block) {
  PF_ASSERT_MAIN_THREAD();
  const auto key = std::make_pair(deadline, sequence_++);
  timers_.emplace(key, std::move(block));
  std::weak_ptr<PFManualTimeSource> weak = weak_from_this();
  // The weak reference makes a cancel that outlives the clock do nothing, and erasing the key of a
  // timer already fired changes nothing.
  return PFMakeExplicitCancelable([weak, key] {
    if (auto self = weak.lock()) self->timers_.erase(key);
  });
}

void PFManualTimeSource::advance(double seconds) {
  PF_ASSERT_MAIN_THREAD();
  const double target = now_ + seconds;
  PFRunLoop::main().runPending();
  while (!timers_.empty() && timers_.begin()->first.first <= target) {
    auto it = timers_.begin();
    now_ = std::max(now_, it->first.first);
    // Taken out before it runs, because the block may schedule or cancel timers and so change the
    // map.
    auto block = std::move(it->second);
    timers_.erase(it);
    PFRunLoop::main().performBlock(std::move(block));
    PFRunLoop::main().runPending();
  }
  now_ = target;
}

PFScopedManualClock::PFScopedManualClock() : clock_(std::make_shared<PFManualTimeSource>()) {
  PFRunLoop::main().setTimeSource(clock_);
}

PFScopedManualClock::~PFScopedManualClock() { PFRunLoop::main().setTimeSource(nullptr); }
