#pragma once
// Makes the timer primitives the process uses.

#include <memory>

#include "platform/lessonarykit/LSKTimerPrimitives.h"

class LSKTimerPrimitivesProvider {
 public:
  // A new run-loop-backed LSKTimerPrimitives.
  std::shared_ptr<LSKTimerPrimitives> makePrimitives() const;
};
