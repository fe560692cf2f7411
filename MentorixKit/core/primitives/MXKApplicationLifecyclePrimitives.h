/*
 * Abstract interface through which code follows the application's state: it registers observers,
 * brackets work done in the background, and polls the current state. The number returned by the
 * begin call is what the end call takes, and the invalid identifier gives callers a value to
 * compare that number with.
 */
#pragma once
// The application's lifecycle: observers, background tasks and scene state.

#include <functional>
#include <memory>
#include <string>

class MXKApplicationLifecycleObserver;

class MXKApplicationLifecyclePrimitives {
 public:
  virtual ~MXKApplicationLifecyclePrimitives() = default;
  virtual void addLifecycleObserver(const std::shared_ptr<MXKApplicationLifecycleObserver>& observer) = 0;
  virtual void removeLifecycleObserver(const std::shared_ptr<MXKApplicationLifecycleObserver>& observer) = 0;
  virtual unsigned long beginBackgroundTaskWithNameExpirationHandler(const std::string& name,
                                                                     std::function<void()> expirationHandler) = 0;
  virtual void endBackgroundTaskWithIdentifier(unsigned long identifier) = 0;
  virtual unsigned long invalidBackgroundTaskIdentifier() = 0;
  virtual bool applicationSessionSceneIsConnected() = 0;
  virtual bool isApplicationBackgrounded() = 0;
  virtual bool isApplicationForegrounded() = 0;
};
