#pragma once
// Hears the application's foreground, background and termination changes.

class MXKApplicationLifecycleObserver {
 public:
  virtual ~MXKApplicationLifecycleObserver() = default;
  virtual void applicationWillEnterForeground() {}
  virtual void applicationDidEnterBackground() {}
  virtual void applicationWillTerminate() {}
};
