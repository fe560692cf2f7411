#pragma once
// The app's windows. The view-model library never makes a window: it asks
// the app to open one for a window activity, and the app later hands the
// very same activity to the app root when it configures the new window.

#include <memory>
#include <vector>

#include "LessonaryViewModelKit/foundation/windows/LVMWindowState.h"

class LVMWindow;
class PFUserActivity;

class LVMWindowPrimitives {
 public:
  virtual ~LVMWindowPrimitives() = default;
  // The app's current windows.
  virtual std::vector<std::shared_ptr<LVMWindow>> windows() = 0;
  virtual void openWindowForBehavior(std::shared_ptr<PFUserActivity> activity, LVMWindowOpenBehavior behavior) = 0;
};
