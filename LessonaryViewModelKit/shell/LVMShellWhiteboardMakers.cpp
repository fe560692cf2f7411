/*
 * Fills in the shell's makers on the registry and gives the live-agenda code two functions that
 * look into the shell's windows. Registration takes the class-session factory maker already
 * present and wraps it, so it has to run after the modules that set one, as the lowest-first order
 * of the top-level registration ensures.
 */
#include "LessonaryViewModelKit/shell/LVMShellWhiteboardMakers.h"

#include "LessonaryViewModelKit/live_agenda/model/LVMAgendaAlertWindow.h"
#include "LessonaryViewModelKit/live_agenda/support/LVMAgendaEditorSummoning.h"
#include "LessonaryViewModelKit/session/factory/LVMClassSessionViewModelFactory.h"
#include "LessonaryViewModelKit/shell/home/LVMHomeViewModel.h"
#include "LessonaryViewModelKit/shell/main_window/LVMMainWindowViewModel.h"
#include "LessonaryViewModelKit/shell/menu/LVMConcreteSystemMenuViewModel.h"
#include "LessonaryViewModelKit/shell/restoration/LVMAgendaEditorWindowRestoration.h"
#include "LessonaryViewModelKit/shell/root/LVMLessonaryViewModel.h"
#include "LessonaryViewModelKit/shell/windows/LVMWindowQueries.h"

namespace {
// What a main window's home presents, for the timer alert's choice of window.
LVMMainWindowAlertContent lvm_mainWindowAlertContent(const LVMWindowKind::Main& main) {
  auto* home = main.viewModel ? std::get_if<LVMMainWindowViewModel::Home>(&main.viewModel->content()) : nullptr;
  // A window that shows the welcome screen or the configuration alert holds no Home, so it counts
  // as other.
  if (!home || !home->viewModel) return LVMMainWindowAlertContent::other;
  // This reads the presented modal, not the staged one, so a class staged before the home was
  // first visible still reads as other.
  const auto& modal = home->viewModel->modalContent();
  if (std::holds_alternative<LVMHomeViewModel::ClassSessionModal>(modal)) return LVMMainWindowAlertContent::classSession;
  if (std::holds_alternative<LVMHomeViewModel::AgendaEditorModal>(modal)) return LVMMainWindowAlertContent::agendaEditor;
  return LVMMainWindowAlertContent::other;
}
}  // namespace

void lvm_shell_registerWhiteboardMakers(LVM::Whiteboard::Makers& makers) {
  makers.lessonaryViewModel = [](LVM::Whiteboard&) { return LVMLessonaryViewModel::make(); };
  makers.agendaEditorWindowRestoration = [](LVM::Whiteboard&) {
    return std::make_shared<LVMAgendaEditorWindowRestoration>();
  };
  // The modules below made the factory; every class window it makes answers
  // the app's menu bar.
  auto makeFactory = std::move(makers.classSessionViewModelFactory);
  makers.classSessionViewModelFactory = [makeFactory](LVM::Whiteboard& whiteboard) {
    // An empty captured maker means no lower module registered one, and a plain factory takes its
    // place; either way the menu bar is set before the factory is handed out.
    auto factory = makeFactory ? makeFactory(whiteboard) : std::make_shared<LVMClassSessionViewModelFactory>();
    factory->setSystemMenuViewModel(LVMConcreteSystemMenuViewModel::shared());
    return factory;
  };
  lvm_setMainWindowAlertContentReader(lvm_mainWindowAlertContent);
  lvm_setAgendaEditorWindowFinder(lvm_firstAgendaEditorMatching);
}
