#pragma once
// A registration (an observer, a timer, a subscription) that ends when it is
// cancelled or released.

#include <functional>
#include <memory>
#include <mutex>

class PFCancelable {
 public:
  virtual ~PFCancelable() = default;
  virtual void cancel() = 0;
};
using PFCancelableRef = std::shared_ptr<PFCancelable>;

// Runs its block once, on cancel or (unless told otherwise) on release,
// whichever comes first.
class PFBlockCancelable final : public PFCancelable {
 public:
  explicit PFBlockCancelable(std::function<void()> block, bool cancelOnRelease = true)
      : block_(std::move(block)), cancelOnRelease_(cancelOnRelease) {}
  ~PFBlockCancelable() override {
    if (cancelOnRelease_) cancel();
  }
  void cancel() override {
    std::function<void()> block;
    {
      std::lock_guard lock(mutex_);
      block.swap(block_);
    }
    if (block) block();
  }

 private:
  std::mutex mutex_;
  std::function<void()> block_;
  bool cancelOnRelease_;
};

inline PFCancelableRef PFMakeCancelable(std::function<void()> block) {
  return std::make_shared<PFBlockCancelable>(std::move(block));
}
// A token whose release leaves the registration in place.
inline PFCancelableRef PFMakeExplicitCancelable(std::function<void()> block) {
  return std::make_shared<PFBlockCancelable>(std::move(block), false);
}
