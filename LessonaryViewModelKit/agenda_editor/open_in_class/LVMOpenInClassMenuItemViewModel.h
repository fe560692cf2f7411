#pragma once
// One class of the editor's open-in-class menu: the class's badge and name.
// While the row lives it keeps the class-session controllers of the classes
// cached (one request of the registry's controller caching, withdrawn when
// the row goes), so the class opens without waiting for them. Main thread.

#include <memory>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/foundation/uikit/secondary_menu/LVMSecondaryMenuItemViewModel.h"
#include "platform/foundation/PFCancelable.h"

class MXKCourse;

class LVMOpenInClassMenuItemViewModel : public LVMSecondaryMenuItemViewModel {
  LVM_NO_OBSERVABLE_KEYS("its values are set when it is made; a change makes a new one");

 public:
  explicit LVMOpenInClassMenuItemViewModel(std::shared_ptr<MXKCourse> course);
  ~LVMOpenInClassMenuItemViewModel() override;

  const std::shared_ptr<MXKCourse>& course() const { return course_; }

 private:
  std::shared_ptr<MXKCourse> course_;
  PFCancelableRef cachingAssertion_;
};
