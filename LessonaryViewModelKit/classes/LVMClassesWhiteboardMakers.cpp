/*
 * Fills two registry entries with functions that build the teacher view model and its button; the
 * button takes its view model from the whiteboard asking for it.
 */
#include "LessonaryViewModelKit/classes/LVMClassesWhiteboardMakers.h"

#include "LessonaryViewModelKit/classes/mentorix/LVMMentorixButtonViewModel.h"
#include "LessonaryViewModelKit/classes/mentorix/LVMMentorixViewModel.h"

void lvm_classes_registerWhiteboardMakers(LVM::Whiteboard::Makers& makers) {
  makers.mentorixViewModel = [](LVM::Whiteboard&) { return LVMMentorixViewModel::make(); };
  makers.mentorixButtonViewModel = [](LVM::Whiteboard& whiteboard) {
    return LVMMentorixButtonViewModel::make(whiteboard.mentorixViewModel());
  };
}
