/*
 * Abstract view of the running application, giving its reading direction and, through lifecycle(),
 * its state changes.
 */
#pragma once
// The running application.

#include <memory>
#include "MentorixKit/core/MXKApplicationLifecyclePrimitives.h"

class MXKApplicationPrimitives {
 public:
  virtual ~MXKApplicationPrimitives() = default;
  virtual bool isRightToLeft() const = 0;
  virtual std::shared_ptr<MXKApplicationLifecyclePrimitives> lifecycle() = 0;
};
