#pragma once
// An inspector row with a text and an on/off switch ("Auto Advance", locking
// students into an app). The row keeps the state; toggle() flips it and
// tells the delegate, which decides what the state means. Assigning isOn
// tells nobody. Main thread.

#include <memory>
#include <numbers>
#include <string>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/foundation/uikit/details/LVMDetailViewModel.h"

class LVMToggleDetailViewModel;

class LVMToggleDetailViewModelDelegate {
 public:
  virtual ~LVMToggleDetailViewModelDelegate() = default;
  virtual void toggleDetailViewModelChanged(const std::shared_ptr<LVMToggleDetailViewModel>& row) = 0;
};

class LVMToggleDetailViewModel : public LVMDetailViewModel,
                                 public std::enable_shared_from_this<LVMToggleDetailViewModel> {
  LVM_NO_OBSERVABLE_KEYS("its switch is the view's; a change goes to its delegate");

 public:
  LVMToggleDetailViewModel(std::string primaryText, bool isOn) : isOn_(isOn), primaryText_(std::move(primaryText)) {}

  virtual std::shared_ptr<LVMToggleDetailViewModelDelegate> delegate() const { return delegate_.lock(); }
  virtual void setDelegate(std::weak_ptr<LVMToggleDetailViewModelDelegate> delegate) { delegate_ = std::move(delegate); }
  bool isOn() const { return isOn_; }
  void setOn(bool value) { isOn_ = value; }
  const std::string& primaryText() const { return primaryText_; }
  bool displaySlimTopPaddingOnDeskon() const { return displaySlimTopPaddingOnDeskon_; }
  void setDisplaySlimTopPaddingOnDeskon(bool value) { displaySlimTopPaddingOnDeskon_ = value; }
  bool displayBottomPaddingOnDeskon() const { return displayBottomPaddingOnDeskon_; }
  void setDisplayBottomPaddingOnDeskon(bool value) { displayBottomPaddingOnDeskon_ = value; }

  // The teacher flipped the switch.
  virtual void toggle() {
    isOn_ = !isOn_;
    if (auto delegate = this->delegate()) delegate->toggleDetailViewModelChanged(shared_from_this());
  }

 private:
  std::weak_ptr<LVMToggleDetailViewModelDelegate> delegate_;
  bool isOn_;
  std::string primaryText_;
  bool displaySlimTopPaddingOnDeskon_ = false;
  bool displayBottomPaddingOnDeskon_ = false;
};

// Degrees to radians, for the views' rotations.
constexpr double lvm_toRadians(double degrees) { return degrees * std::numbers::pi / 180.0; }
