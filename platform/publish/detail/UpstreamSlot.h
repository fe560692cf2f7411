#pragma once
// The upstream subscription an operator holds: set once, then requested from
// and cancelled from any thread. Calls go out after the lock is released.

#include <mutex>

#include "platform/publish/Subscriber.h"

namespace pub::detail {

class UpstreamSlot {
 public:
  // Keeps `subscription`, or cancels it when one is held already or the slot
  // was cancelled; answers whether it was kept.
  bool set(const SubscriptionRef& subscription) {
    {
      std::lock_guard lock(mutex_);
      if (!cancelled_ && !subscription_) {
        subscription_ = subscription;
        return true;
      }
    }
    subscription->cancel();
    return false;
  }
  void request(Demand demand) {
    if (!demand.isPositive()) return;
    SubscriptionRef subscription;
    {
      std::lock_guard lock(mutex_);
      subscription = subscription_;
    }
    if (subscription) subscription->request(demand);
  }
  void cancel() {
    SubscriptionRef subscription;
    {
      std::lock_guard lock(mutex_);
      if (cancelled_) return;
      cancelled_ = true;
      subscription.swap(subscription_);
    }
    if (subscription) subscription->cancel();
  }
  // The upstream completed: forget its subscription without cancelling it.
  void release() {
    SubscriptionRef subscription;
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    subscription.swap(subscription_);
  }

 private:
  std::mutex mutex_;
  SubscriptionRef subscription_;
  bool cancelled_ = false;
};

// A mutex that a copyable function object can hold; copies get a fresh one.
struct CopyableMutex {
  CopyableMutex() = default;
  CopyableMutex(const CopyableMutex&) {}
  CopyableMutex& operator=(const CopyableMutex&) { return *this; }
  std::mutex mutex;
};

}  // namespace pub::detail
