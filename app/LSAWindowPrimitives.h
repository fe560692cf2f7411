#pragma once
// The stand-in app's windows, in memory. Opening a window makes one for the
// activity, foregrounds it, and hands the very same activity to the
// configure hook (the app root's configuration of a new window, once it
// exists). A closed window leaves the list.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/foundation/windows/LVMWindowPrimitives.h"
#include "app/LSAWindow.h"

class LSAWindowPrimitives : public LVMWindowPrimitives, public std::enable_shared_from_this<LSAWindowPrimitives> {
 public:
  using ConfigureHook = std::function<void(const std::shared_ptr<LSAWindow>& window,
                                           const std::shared_ptr<PFUserActivity>& activity)>;

  explicit LSAWindowPrimitives(std::shared_ptr<LSAAlertScript> alertScript);
  ~LSAWindowPrimitives() override { quit(); }

  std::vector<std::shared_ptr<LVMWindow>> windows() override;
  void openWindowForBehavior(std::shared_ptr<PFUserActivity> activity, LVMWindowOpenBehavior behavior) override;

  // The app quits: its windows go without closing (the platform keeps them
  // to bring back on the next launch). They leave the list before they are
  // released: what goes with a window (a class's whiteboard) may ask for
  // the windows as it goes.
  void quit();
  // A window the platform brings back after a relaunch: its identifier of
  // the last run, no activity; configured as a new one.
  std::shared_ptr<LSAWindow> restoreWindow(const std::string& persistentIdentifier);

  // The open windows, in the order they were opened.
  const std::vector<std::shared_ptr<LSAWindow>>& openWindows() const { return windows_; }
  // Every window ever opened, closed ones included.
  std::size_t openedCount() const { return opened_; }
  void setConfigureHook(ConfigureHook hook) { configure_ = std::move(hook); }

 private:
  std::shared_ptr<LSAWindow> addWindow(std::string persistentIdentifier, std::shared_ptr<PFUserActivity> activity,
                                       LVMWindowOpenBehavior behavior);
  void forget(const LSAWindow& window);
  void backgroundAllBut(const LSAWindow& window);

  std::shared_ptr<LSAAlertScript> alertScript_;
  std::vector<std::shared_ptr<LSAWindow>> windows_;
  std::size_t opened_ = 0;
  ConfigureHook configure_;
};
