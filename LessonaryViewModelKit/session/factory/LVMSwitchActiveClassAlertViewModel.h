#pragma once
// The texts of the alert that confirms starting a class while another one
// is active in the daemon. It carries texts only: the caller wraps it in a
// confirmation whose confirming action ends the other class and starts the
// new one. Its copy is itself. Main thread.

#include <optional>
#include <string>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "platform/foundation/PFObject.h"

class LVMSwitchActiveClassAlertViewModel : public PFObject {
  LVM_NO_OBSERVABLE_KEYS("its texts are set before it is shown");

 public:
  LVMSwitchActiveClassAlertViewModel(std::string activeClassName, std::string newClassName);
  std::string className() const override { return "LVMSwitchActiveClassAlertViewModel"; }

  const std::string& activeClassName() const { return activeClassName_; }
  const std::string& newClassName() const { return newClassName_; }

  const std::string& title() const { return title_; }
  void setTitle(std::string title) { title_ = std::move(title); }
  // Filled in from the two names on first read, unless set before.
  const std::string& subtitle();
  void setSubtitle(std::string subtitle) { subtitle_ = std::move(subtitle); }
  const std::string& firstButtonTitle() const { return firstButtonTitle_; }
  void setFirstButtonTitle(std::string title) { firstButtonTitle_ = std::move(title); }
  const std::optional<std::string>& secondButtonTitle() const { return secondButtonTitle_; }
  void setSecondButtonTitle(std::optional<std::string> title) { secondButtonTitle_ = std::move(title); }

  std::shared_ptr<LVMSwitchActiveClassAlertViewModel> copy() { return sharedAs<LVMSwitchActiveClassAlertViewModel>(); }

 private:
  std::string activeClassName_;
  std::string newClassName_;
  std::string title_;
  std::optional<std::string> subtitle_;
  std::string firstButtonTitle_;
  std::optional<std::string> secondButtonTitle_;
};
