#pragma once
// What the view models read of the app's state.

#include <string>

class LVMAppStatePrimitives {
 public:
  virtual ~LVMAppStatePrimitives() = default;
  // The app's display name.
  virtual std::string appName() = 0;
  // Whether the interface is in landscape.
  virtual bool isLandscape() = 0;
  // The app root calls this with 0 each time it configures a main window,
  // right before it removes the pending and delivered user notifications.
  virtual void mainWindowDidConfigure(int argument) = 0;
};
