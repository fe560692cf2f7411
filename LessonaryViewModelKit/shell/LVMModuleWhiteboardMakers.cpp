// The one place that hands every module's registry makers in: the top
// module may include them all, so each edge is one the include check sees.
// Lowest module first; a module with no entries of its own has no line.
#include "LessonaryViewModelKit/classes/LVMClassesWhiteboardMakers.h"
#include "LessonaryViewModelKit/foundation/globals/LVMWhiteboardMakers.h"
#include "LessonaryViewModelKit/agenda_library/LVMAgendaLibraryWhiteboardMakers.h"
#include "LessonaryViewModelKit/session/LVMSessionWhiteboardMakers.h"
#include "LessonaryViewModelKit/live_agenda/LVMLiveAgendaWhiteboardMakers.h"
#include "LessonaryViewModelKit/shell/LVMShellWhiteboardMakers.h"

void lvm_registerWhiteboardMakersOfEveryModule(LVM::Whiteboard::Makers& makers) {
  lvm_classes_registerWhiteboardMakers(makers);
  lvm_session_registerWhiteboardMakers(makers);
  lvm_agenda_library_registerWhiteboardMakers(makers);
  lvm_live_agenda_registerWhiteboardMakers(makers);
  lvm_shell_registerWhiteboardMakers(makers);
}
