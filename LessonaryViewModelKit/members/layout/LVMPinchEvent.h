#pragma once
// One step of a pinch gesture on the member grid: its scale relative to its
// start and its state (0 began, 1 changed, 2 ended). Immutable.

#include <cstdint>

#include "platform/foundation/PFGeometry.h"

enum LVMPinchEventState : std::uint64_t { LVMPinchEventBegan = 0, LVMPinchEventChanged = 1, LVMPinchEventEnded = 2 };

struct LVMPinchEvent {
  double scale = 1.0;
  double velocity = 0.0;
  PFPoint location;
  std::uint64_t state = LVMPinchEventChanged;
};
