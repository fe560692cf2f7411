#pragma once
// Finding the app's windows by what they show, so that every caller that
// would bring a window forward before opening a new one looks the same way.
// They read LVMWindowPrimitives::windows() in the app's order and the
// windows' kinds, and change nothing; a window without a kind (not yet
// configured) matches nothing. Main thread.

#include <memory>
#include <vector>

#include "LessonaryViewModelKit/foundation/windows/LVMScreenWindows.h"

class LVMAgendaWindowViewModel;
class LVMHomeViewModel;
class LVMLiveAgendaDocument;
class LVMMainWindowViewModel;
class LVMWindow;
class LVMWindowPrimitives;

// The first window that edits the document (same file URL): an editor
// window, or a main window whose home presents its editor (the tablet way).
std::shared_ptr<LVMWindow> lvm_firstAgendaEditorMatching(LVMWindowPrimitives& primitives,
                                                         const std::shared_ptr<LVMLiveAgendaDocument>& document);
std::shared_ptr<LVMWindow> lvm_firstAgendaDetailWindow(LVMWindowPrimitives& primitives);
// lvm_firstScreenWindow: LVMScreenWindows.h.
// The windows in the foreground, in window order.
std::vector<std::shared_ptr<LVMWindow>> lvm_foregroundWindows(LVMWindowPrimitives& primitives);

// The view model of a main window; its home only while the window shows it.
std::shared_ptr<LVMMainWindowViewModel> lvm_mainWindowViewModel(LVMWindow& window);
std::shared_ptr<LVMHomeViewModel> lvm_homeViewModel(LVMWindow& window);
std::shared_ptr<LVMAgendaWindowViewModel> lvm_agendaWindowViewModel(LVMWindow& window);
