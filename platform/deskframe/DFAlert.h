#pragma once
// An alert: message and informative text, buttons in order (the first
// answers 1000, the next 1001 and so on unless given another tag), an
// accessory view, and its own window (for the initial first responder).
// Begun as a sheet on a window, it ends when the window's sheet ends
// (DFWindow::endSheet with the user's response). `pressButton` is the user
// pressing one of its buttons.

#include <functional>
#include <string>
#include <vector>

#include "platform/deskframe/DFButton.h"
#include "platform/deskframe/DFWindow.h"

class DFAlert : public PFObject {
 public:
  enum : long { kFirstButtonReturn = 1000 };

  DFAlert();

  const std::string& messageText() const { return messageText_; }
  void setMessageText(std::string text) { messageText_ = std::move(text); }
  const std::string& informativeText() const { return informativeText_; }
  void setInformativeText(std::string text) { informativeText_ = std::move(text); }
  // A new button, tagged with its response.
  std::shared_ptr<DFButton> addButtonWithTitle(std::string title);
  const std::vector<std::shared_ptr<DFButton>>& buttons() const { return buttons_; }
  const std::shared_ptr<DFView>& accessoryView() const { return accessoryView_; }
  void setAccessoryView(std::shared_ptr<DFView> view) { accessoryView_ = std::move(view); }
  const DFWindowRef& window() const { return window_; }
  // Places the accessory view and the buttons in the alert's window.
  void layout();
  bool isLaidOut() const { return laidOut_; }

  void beginSheetModalForWindow(const DFWindowRef& window, std::function<void(long response)> completion);
  // The sheet ends with the button's tag as the response; false when the
  // alert is not shown or the button is disabled.
  bool pressButton(std::size_t index);

 private:
  std::string messageText_;
  std::string informativeText_;
  std::vector<std::shared_ptr<DFButton>> buttons_;
  std::shared_ptr<DFView> accessoryView_;
  DFWindowRef window_;
  std::weak_ptr<DFWindow> sheetParent_;
  bool laidOut_ = false;
};
