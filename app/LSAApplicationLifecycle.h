#pragma once
// The stand-in app's life cycle, as a test drives it: the app starts in the
// foreground; enterBackground() and enterForeground() tell every observer,
// in the order they registered. Background tasks are numbered 1, 2, 3 …
// (0 is no task); a test lets one run out with expire(). Observers are held
// weakly. Main thread.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/core/primitives/MXKApplicationLifecyclePrimitives.h"
#include "MentorixKit/core/primitives/MXKApplicationPrimitives.h"

class LSAApplicationLifecycle : public MXKApplicationPrimitives,
                                public MXKApplicationLifecyclePrimitives,
                                public std::enable_shared_from_this<LSAApplicationLifecycle> {
 public:
  // MXKApplicationPrimitives.
  bool isRightToLeft() override { return false; }
  std::shared_ptr<MXKApplicationLifecyclePrimitives> lifecycle() override { return shared_from_this(); }

  // MXKApplicationLifecyclePrimitives.
  void addLifecycleObserver(const std::shared_ptr<MXKApplicationLifecycleObserver>& observer) override;
  void removeLifecycleObserver(const std::shared_ptr<MXKApplicationLifecycleObserver>& observer) override;
  unsigned long beginBackgroundTaskWithNameExpirationHandler(const std::string& name,
                                                             std::function<void()> expirationHandler) override;
  // The invalid identifier and one already ended are ignored.
  void endBackgroundTaskWithIdentifier(unsigned long identifier) override;
  unsigned long invalidBackgroundTaskIdentifier() override { return 0; }
  bool applicationSessionSceneIsConnected() override { return true; }
  bool isApplicationBackgrounded() override { return !foreground_; }
  bool isApplicationForegrounded() override { return foreground_; }

  // The platform's side.
  void enterBackground();
  void enterForeground();
  // The task's time runs out: its expiration handler runs (it stays held
  // until it is ended).
  void expire(unsigned long identifier);
  // The names of the tasks begun and not ended, by identifier.
  std::map<unsigned long, std::string> heldBackgroundTasks() const;

 private:
  struct Task {
    std::string name;
    std::function<void()> expirationHandler;
  };
  std::vector<std::shared_ptr<MXKApplicationLifecycleObserver>> liveObservers();

  bool foreground_ = true;
  unsigned long nextTask_ = 1;
  std::map<unsigned long, Task> tasks_;
  std::vector<std::weak_ptr<MXKApplicationLifecycleObserver>> observers_;
};
