#include "LessonaryViewModelKit/shell/LVMShellWhiteboardMakers.h"

#include "LessonaryViewModelKit/shell/restoration/LVMAgendaEditorWindowRestoration.h"
#include "LessonaryViewModelKit/shell/root/LVMLessonaryViewModel.h"

void lvm_shell_registerWhiteboardMakers(LVM::Whiteboard::Makers& makers) {
  makers.lessonaryViewModel = [](LVM::Whiteboard&) { return LVMLessonaryViewModel::make(); };
  makers.agendaEditorWindowRestoration = [](LVM::Whiteboard&) {
    return std::make_shared<LVMAgendaEditorWindowRestoration>();
  };
}
