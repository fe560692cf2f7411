#pragma once
// The app as the toolkit sees it: its shown windows (kept while shown), key
// and main window, help, and the notification that screen parameters
// changed (posted after every display reconfiguration of the current
// display services). Main thread.

#include <optional>
#include <string>
#include <vector>

#include "platform/deskframe/DFWindow.h"

inline constexpr const char* kDFApplicationDidChangeScreenParametersNotification =
    "DFApplicationDidChangeScreenParametersNotification";

class DFApplication {
 public:
  static DFApplication& shared();

  const std::vector<DFWindowRef>& windows() const { return windows_; }
  DFWindowRef keyWindow() const { return keyWindow_.lock(); }
  void setKeyWindow(const DFWindowRef& window) { keyWindow_ = window; }
  DFWindowRef mainWindow() const { return mainWindow_.lock(); }
  void setMainWindow(const DFWindowRef& window) { mainWindow_ = window; }

  // The general help; a help book's anchor. Recorded (there is no help viewer).
  void showHelp() { ++generalHelpShown_; }
  void openHelpAnchor(const std::string& anchor, const std::optional<std::string>& book) {
    helpAnchorsOpened_.push_back({anchor, book});
  }
  int generalHelpShown() const { return generalHelpShown_; }
  const std::vector<std::pair<std::string, std::optional<std::string>>>& helpAnchorsOpened() const {
    return helpAnchorsOpened_;
  }

  void postScreenParametersDidChange();
  // Follows the display services installed now (DFDisplayServices::setCurrent).
  void followCurrentDisplayServices();
  // Closes every window and forgets what was recorded (tests).
  void reset();

  // Windows call these as they are shown, closed and restacked.
  void windowDidOrderFront(const DFWindowRef& window);
  void windowDidClose(DFWindow* window);
  void restackWindows();

 private:
  std::vector<DFWindowRef> windows_;
  std::weak_ptr<DFWindow> keyWindow_;
  std::weak_ptr<DFWindow> mainWindow_;
  int generalHelpShown_ = 0;
  std::vector<std::pair<std::string, std::optional<std::string>>> helpAnchorsOpened_;
  std::weak_ptr<DFDisplayServices> followed_;
};
