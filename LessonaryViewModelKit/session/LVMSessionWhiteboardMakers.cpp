#include "LessonaryViewModelKit/session/LVMSessionWhiteboardMakers.h"

#include "LessonaryViewModelKit/session/factory/LVMClassSessionControllerProvider.h"
#include "LessonaryViewModelKit/session/factory/LVMClassSessionViewModelFactory.h"

void lvm_session_registerWhiteboardMakers(LVM::Whiteboard::Makers& makers) {
  makers.classSessionViewModelFactory = [](LVM::Whiteboard&) {
    return std::make_shared<LVMClassSessionViewModelFactory>();
  };
  makers.classSessionControllerProvider = [](LVM::Whiteboard&) {
    return std::make_shared<LVMClassSessionControllerProvider>();
  };
  makers.classSessionStarting = [](LVM::Whiteboard& whiteboard) -> std::shared_ptr<LVMClassSessionStarting> {
    return whiteboard.classSessionViewModelFactory();
  };
  makers.classSessionControllerCaching =
      [](LVM::Whiteboard& whiteboard) -> std::shared_ptr<LVMClassSessionControllerCaching> {
    return whiteboard.classSessionControllerProvider();
  };
}
