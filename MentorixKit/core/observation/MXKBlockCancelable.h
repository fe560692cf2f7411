#pragma once
// A cancelable that runs its block once: at the first `cancel`, or when it is
// released without having been cancelled.

#include <functional>

#include "MentorixKit/core/observation/MXKCancelable.h"
#include "platform/foundation/PFObject.h"

class MXKBlockCancelable : public PFObject, public MXKCancelable {
 public:
  explicit MXKBlockCancelable(std::function<void()> cancelBlock) : cancelBlock_(std::move(cancelBlock)) {}
  ~MXKBlockCancelable() override { cancel(); }

  void cancel() override {
    std::function<void()> block = std::move(cancelBlock_);
    cancelBlock_ = nullptr;
    if (block) block();
  }

 private:
  std::function<void()> cancelBlock_;
};
