#pragma once
// The "When Ends" row of an item's timer section, and the popover it opens
// with the two choices "Alert" and "Do Nothing". They carry no behaviour:
// the inspector details make them, take the choice and report it. Every
// behaviour other than 0 reads "Alert" on the row; the menu selects the row
// whose behaviour equals the current one. Main thread.

#include <cstdint>
#include <memory>

#include "LessonaryViewModelKit/agenda_actions/rows/LVMNavigableDetailViewModel.h"
#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/foundation/uikit/secondary_menu/LVMSecondaryMenuItemViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/secondary_menu/LVMSecondaryMenuViewModel.h"

class LVMTimerEndingBehaviorViewModel : public LVMNavigableDetailViewModel {
  LVM_NO_OBSERVABLE_KEYS("its values are set when it is made; a change makes a new one");

 public:
  explicit LVMTimerEndingBehaviorViewModel(std::uint64_t endingBehavior);
};

class LVMTimerEndingBehaviorSecondaryMenuItemViewModel : public LVMSecondaryMenuItemViewModel {
  LVM_NO_OBSERVABLE_KEYS("its values are set when it is made; a change makes a new one");

 public:
  LVMTimerEndingBehaviorSecondaryMenuItemViewModel(bool isSelected, std::uint64_t endingBehavior);
  std::uint64_t endingBehavior() const { return endingBehavior_; }

 private:
  std::uint64_t endingBehavior_;
};

// Made with LVMSecondaryMenuViewModel::make<LVMTimerEndingBehaviorSecondaryMenuViewModel>(behaviour).
class LVMTimerEndingBehaviorSecondaryMenuViewModel : public LVMSecondaryMenuViewModel {
  LVM_NO_OBSERVABLE_KEYS("a view follows the publishers of its base");

 public:
  explicit LVMTimerEndingBehaviorSecondaryMenuViewModel(std::uint64_t endingBehavior);
};
