#pragma once
// The first row of an action slot, naming the action's kind ("Action"), the
// "Add Action" row of the empty slot, and the kind menu that both open with
// its rows. The action view model makes them, takes their taps and choices
// and decides what follows. The menu offers connect and disconnect only to a
// teacher whose classes the school directory manages (read when the menu is
// made); screen casting is never offered. Main thread.

#include <cstdint>
#include <memory>

#include "LessonaryViewModelKit/agenda_actions/rows/LVMNavigableDetailViewModel.h"
#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/foundation/uikit/details/LVMStatusDetailViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/secondary_menu/LVMSecondaryMenuViewModel.h"
#include "MentorixKit/agenda_model/MXKAgendaAction.h"

class LVMActionTypeViewModel : public LVMNavigableDetailViewModel {
  LVM_NO_OBSERVABLE_KEYS("its values are set when it is made; a change makes a new one");

 public:
  explicit LVMActionTypeViewModel(std::uint64_t actionType);
};

// Gray on the desktop build, blue elsewhere, "plus.circle" leading.
class LVMAddActionViewModel : public LVMStatusDetailViewModel {
  LVM_NO_OBSERVABLE_KEYS("its values are set when it is made; a change makes a new one");

 public:
  LVMAddActionViewModel();
};

class LVMActionTypeSecondaryMenuItemViewModel : public LVMSecondaryMenuItemViewModel {
  LVM_NO_OBSERVABLE_KEYS("its values are set when it is made; a change makes a new one");

 public:
  explicit LVMActionTypeSecondaryMenuItemViewModel(std::uint64_t type);
  std::uint64_t type() const { return type_; }

 private:
  std::uint64_t type_;
};

// "Actions" for an existing action, "Add Action" for none; one flat section
// on the desktop build, the kinds grouped elsewhere. Make it with
// LVMSecondaryMenuViewModel::make<LVMActionTypeSecondaryMenuViewModel>.
class LVMActionTypeSecondaryMenuViewModel : public LVMSecondaryMenuViewModel {
  LVM_NO_OBSERVABLE_KEYS("a view follows the publishers of its base");

 public:
  explicit LVMActionTypeSecondaryMenuViewModel(const MXKAgendaActionRef& action);
};
