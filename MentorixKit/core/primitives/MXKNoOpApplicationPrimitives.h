#pragma once
// A left-to-right application with the do-nothing life cycle.

#include "MentorixKit/core/primitives/MXKApplicationPrimitives.h"
#include "MentorixKit/core/primitives/MXKNoOpApplicationLifecyclePrimitives.h"
#include "platform/foundation/PFObject.h"

class MXKNoOpApplicationPrimitives : public PFObject, public MXKApplicationPrimitives {
 public:
  bool isRightToLeft() override { return false; }
  // Made on first read, then kept.
  std::shared_ptr<MXKApplicationLifecyclePrimitives> lifecycle() override {
    if (!lifecycle_) lifecycle_ = std::make_shared<MXKNoOpApplicationLifecyclePrimitives>();
    return lifecycle_;
  }

 private:
  std::shared_ptr<MXKNoOpApplicationLifecyclePrimitives> lifecycle_;
};
