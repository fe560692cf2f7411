/*
 * Answers lifecycle questions with constants, for code that needs this interface but has no
 * changes to follow. Observers are neither kept nor called, and expiration handlers are dropped at
 * once. The task counter is the only state.
 */
#pragma once
// A life cycle that never changes: connected, in the foreground, with
// background tasks numbered 1, 2, 3 … that never expire.

#include "MentorixKit/core/primitives/MXKApplicationLifecycleObserver.h"
#include "MentorixKit/core/primitives/MXKApplicationLifecyclePrimitives.h"
#include "platform/foundation/PFObject.h"

class MXKNoOpApplicationLifecyclePrimitives : public PFObject, public MXKApplicationLifecyclePrimitives {
 public:
  unsigned long counter() const { return counter_; }
  // Sets the number the next task will get; 0 would make that task look invalid, and a lower
  // number repeats identifiers already given out.
  void setCounter(unsigned long counter) { counter_ = counter; }

  void addLifecycleObserver(const std::shared_ptr<MXKApplicationLifecycleObserver>&) override {}
  void removeLifecycleObserver(const std::shared_ptr<MXKApplicationLifecycleObserver>&) override {}
  unsigned long beginBackgroundTaskWithNameExpirationHandler(const std::string&, std::function<void()>) override {
    // Returns the old value and then advances: the first call gives 1 and leaves 2. Starting at 1
    // keeps clear of 0, the invalid identifier.
    return counter_++;
  }
  void endBackgroundTaskWithIdentifier(unsigned long) override {}
  unsigned long invalidBackgroundTaskIdentifier() override { return 0; }
  bool applicationSessionSceneIsConnected() override { return true; }
  bool isApplicationBackgrounded() override { return false; }
  bool isApplicationForegrounded() override { return true; }

 private:
  unsigned long counter_ = 1;
};
