#pragma once
// Hears the application move between foreground and background.

class MXKApplicationLifecycleObserver {
 public:
  virtual ~MXKApplicationLifecycleObserver() = default;
  virtual void applicationWillEnterForeground() {}
  virtual void applicationDidEnterBackground() {}
  virtual void applicationWillTerminate() {}
};
