#pragma once
// Registered with the lifecycle primitives in an observer's place, holding
// it weakly: the observer can unregister the relay from its destructor,
// where it has no owning pointer of itself left to hand over, and a relay
// that outlives it tells nobody.

#include <memory>

#include "MentorixKit/core/primitives/MXKApplicationLifecycleObserver.h"

class MXKApplicationLifecycleRelay : public MXKApplicationLifecycleObserver {
 public:
  explicit MXKApplicationLifecycleRelay(std::weak_ptr<MXKApplicationLifecycleObserver> observer)
      : observer_(std::move(observer)) {}
  void applicationWillEnterForeground() override {
    if (auto observer = observer_.lock()) observer->applicationWillEnterForeground();
  }
  void applicationDidEnterBackground() override {
    if (auto observer = observer_.lock()) observer->applicationDidEnterBackground();
  }
  void applicationWillTerminate() override {
    if (auto observer = observer_.lock()) observer->applicationWillTerminate();
  }

 private:
  std::weak_ptr<MXKApplicationLifecycleObserver> observer_;
};
