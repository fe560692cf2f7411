/*
 * Abstract access to the application's foreground and background state and to time for background
 * work. Observers are registered and removed by the same shared pointer.
 */
#pragma once
// The application's life cycle and background tasks.

#include <functional>
#include <memory>
#include <string>
#include "MentorixKit/core/MXKApplicationLifecycleObserver.h"

class MXKApplicationLifecyclePrimitives {
 public:
  virtual ~MXKApplicationLifecyclePrimitives() = default;
  virtual void addLifecycleObserver(const std::shared_ptr<MXKApplicationLifecycleObserver>& observer) = 0;
  virtual void removeLifecycleObserver(const std::shared_ptr<MXKApplicationLifecycleObserver>& observer) = 0;
  // The returned identifier is what endBackgroundTaskWithIdentifier takes, so the caller has to
  // keep it; compare it with invalidBackgroundTaskIdentifier() to see whether a task was started.
  virtual unsigned long beginBackgroundTaskWithNameExpirationHandler(const std::string& name,
                                                                     std::function<void()> expirationHandler) = 0;
  virtual void endBackgroundTaskWithIdentifier(unsigned long identifier) = 0;
  virtual unsigned long invalidBackgroundTaskIdentifier() const = 0;
  virtual bool applicationSessionSceneIsConnected() const = 0;
  virtual bool isApplicationBackgrounded() const = 0;
  virtual bool isApplicationForegrounded() const = 0;
};
