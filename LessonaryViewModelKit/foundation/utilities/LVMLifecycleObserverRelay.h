#pragma once
// Registered with the life cycle in an observer's place and holding it
// weakly: the observer can take the relay off again from its destructor,
// where it has no owning pointer of itself left to hand over.

#include <memory>

#include "MentorixKit/core/primitives/MXKApplicationLifecycleObserver.h"

class LVMLifecycleObserverRelay : public MXKApplicationLifecycleObserver {
 public:
  explicit LVMLifecycleObserverRelay(std::weak_ptr<MXKApplicationLifecycleObserver> observer)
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
