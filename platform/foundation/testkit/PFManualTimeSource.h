#pragma once
// Test only (pf_foundation_testkit, which no shipped library holds): a clock
// that moves only when told to. Timers due by the new time fire in deadline
// order (FIFO among equal deadlines), each on the main run
// loop, drained after each so that timers scheduled by a timer fire too.

#include <map>
#include <memory>
#include <utility>

#include "platform/foundation/PFTimeSource.h"

class PFManualTimeSource : public PFTimeSource, public std::enable_shared_from_this<PFManualTimeSource> {
 public:
  explicit PFManualTimeSource(double start = 1000.0) : now_(start) {}

  double now() const override { return now_; }
  PFCancelableRef scheduleAt(double deadline, std::function<void()> block) override;

  // Main thread only.
  void advance(double seconds);
  std::size_t pendingTimerCount() const { return timers_.size(); }
  // Deadline of the earliest pending timer, or a negative value when none.
  double nextDeadline() const { return timers_.empty() ? -1 : timers_.begin()->first.first; }

 private:
  double now_;
  std::uint64_t sequence_ = 0;
  std::map<std::pair<double, std::uint64_t>, std::function<void()>> timers_;
};

// Test only: installs a manual clock on the main run loop for its life.
class PFScopedManualClock {
 public:
  PFScopedManualClock();
  ~PFScopedManualClock();
  PFManualTimeSource& clock() { return *clock_; }
  void advance(double seconds) { clock_->advance(seconds); }

 private:
  std::shared_ptr<PFManualTimeSource> clock_;
};
