#pragma once
// The shared teacher button paired with what pressing it does (open the
// teacher's information). Main thread.

#include <functional>
#include <memory>

#include "LessonaryViewModelKit/foundation/globals/LVMGlobals.h"
#include "LessonaryViewModelKit/foundation/globals/LVMWhiteboard.h"
#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/foundation/uikit/sidebar/LVMMentorixButtonIconSource.h"
#include "platform/foundation/PFObject.h"

class LVMActionableMentorixButtonViewModel : public PFObject {
  LVM_NO_OBSERVABLE_KEYS("its values are set when it is made; a change makes a new one");

 public:
  using Action = std::function<void()>;

  LVMActionableMentorixButtonViewModel(std::shared_ptr<LVMMentorixButtonIconSource> button, Action action)
      : button_(std::move(button)), action_(std::move(action)) {}

  // With the registry's shared teacher button, LVM::WB()'s
  // mentorixButtonViewModel (fatal before LVM::setUpWith). For code that
  // sees that class whole (it adopts LVMMentorixButtonIconSource).
  template <class Button = LVMMentorixButtonViewModel>
  static std::shared_ptr<LVMActionableMentorixButtonViewModel> withAction(Action action) {
    std::shared_ptr<Button> button = LVM::WB()->mentorixButtonViewModel();
    return std::make_shared<LVMActionableMentorixButtonViewModel>(
        std::shared_ptr<LVMMentorixButtonIconSource>(std::move(button)), std::move(action));
  }

  const std::shared_ptr<LVMMentorixButtonIconSource>& button() const { return button_; }
  // Runs the action, on every call.
  virtual void select() {
    if (action_) action_();
  }

 private:
  std::shared_ptr<LVMMentorixButtonIconSource> button_;
  Action action_;
};
