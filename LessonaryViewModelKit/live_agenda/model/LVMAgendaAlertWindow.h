#pragma once
// Which of the app's windows shows the timer-ended alert: among the windows
// in the foreground, in the app's order, a class-session window at once;
// else the first agenda window, then the first agenda editor, then the
// first other main window. A student's screen never shows it.
//
// What a main window shows (its home's class session or agenda editor) is
// the shell's to tell: until the shell hands in its reader, every main
// window counts as an other main window.

#include <functional>
#include <memory>

#include "LessonaryViewModelKit/foundation/windows/LVMWindowKind.h"

class LVMWindow;
class LVMWindowPrimitives;

enum class LVMMainWindowAlertContent { classSession, agendaEditor, other };
using LVMMainWindowAlertContentReader = std::function<LVMMainWindowAlertContent(const LVMWindowKind::Main&)>;

// The shell's reader of a main window's content; none: every main window is `other`.
void lvm_setMainWindowAlertContentReader(LVMMainWindowAlertContentReader reader);

std::shared_ptr<LVMWindow> lvm_firstAgendaAlertPresentableWindow(LVMWindowPrimitives& windows);
