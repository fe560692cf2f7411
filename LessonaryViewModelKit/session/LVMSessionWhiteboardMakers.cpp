/*
 * Fills the class session's slots in a table of makers; nothing is built here, since each slot
 * holds a lambda that runs later. Two lambdas create the view-model factory and the controller
 * provider, and the other two answer a further interface by reading those same entries back from
 * the whiteboard.
 */
#include "LessonaryViewModelKit/session/LVMSessionWhiteboardMakers.h"

#include "LessonaryViewModelKit/session/casting/LVMClassSessionCasting.h"
#include "LessonaryViewModelKit/session/factory/LVMClassSessionControllerProvider.h"
#include "LessonaryViewModelKit/session/factory/LVMClassSessionViewModelFactory.h"
#include "LessonaryViewModelKit/session/progress/LVMConcreteResetPasswordActionProgressViewModel.h"

void lvm_session_registerWhiteboardMakers(LVM::Whiteboard::Makers& makers) {
  makers.classSessionViewModelFactory = [](LVM::Whiteboard&) {
    auto factory = std::make_shared<LVMClassSessionViewModelFactory>();
    // The actions that bring their own operation get their own sheets.
    factory->addActionProgressMaker(lvm_beamcastProgressViewModelForOperation);
    factory->addActionProgressMaker(LVMConcreteResetPasswordActionProgressViewModel::makeForRequest);
    return factory;
  };
  makers.classSessionControllerProvider = [](LVM::Whiteboard&) {
    return std::make_shared<LVMClassSessionControllerProvider>();
  };
  // Goes through the whiteboard instead of calling make_shared, so this interface and the factory
  // entry are one object.
  makers.classSessionStarting = [](LVM::Whiteboard& whiteboard) -> std::shared_ptr<LVMClassSessionStarting> {
    return whiteboard.classSessionViewModelFactory();
  };
  makers.classSessionControllerCaching =
      [](LVM::Whiteboard& whiteboard) -> std::shared_ptr<LVMClassSessionControllerCaching> {
    return whiteboard.classSessionControllerProvider();
  };
}
