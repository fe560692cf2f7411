#pragma once
// The running application: layout direction and lifecycle.

#include <memory>

class MXKApplicationLifecyclePrimitives;

class MXKApplicationPrimitives {
 public:
  virtual ~MXKApplicationPrimitives() = default;
  virtual bool isRightToLeft() = 0;
  virtual std::shared_ptr<MXKApplicationLifecyclePrimitives> lifecycle() = 0;
};
