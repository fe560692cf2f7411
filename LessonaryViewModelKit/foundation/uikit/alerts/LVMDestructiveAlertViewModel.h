#pragma once
// The older layer's two-button alert as the view presents it: its texts,
// and, for one whose first button is destructive, the two answers.

#include <optional>
#include <string>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMViewModel.h"

class LVMAlertViewModel : public LVMViewModel {
  LVM_NO_OBSERVABLE_KEYS("a protocol: the class that implements it lists the keys");

 public:
  virtual std::string title() const = 0;
  virtual std::string subtitle() const = 0;
  virtual std::string firstButtonTitle() const = 0;
  // Nothing: the alert has one button.
  virtual std::optional<std::string> secondButtonTitle() const = 0;
};

class LVMDestructiveAlertViewModel : public LVMAlertViewModel {
  LVM_NO_OBSERVABLE_KEYS("a protocol: the class that implements it lists the keys");

 public:
  virtual void userDidConfirmAction() = 0;
  virtual void userDidCancelAction() = 0;
};
