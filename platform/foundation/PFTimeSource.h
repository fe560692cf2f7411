#pragma once
// The one clock behind every timer on the main run loop. Tests replace it with
// PFManualTimeSource and advance time by hand, so no test sleeps.

#include <functional>
#include <memory>

#include "platform/foundation/PFCancelable.h"

class PFTimeSource {
 public:
  virtual ~PFTimeSource() = default;
  // Monotonic seconds; only differences are meaningful.
  virtual double now() const = 0;
  // Runs `block` on the main run loop once `now()` reaches `deadline`, unless
  // cancelled first. The returned token does not cancel on release.
  virtual PFCancelableRef scheduleAt(double deadline, std::function<void()> block) = 0;
};
