/*
 * Answers the document importer's questions about windows and carries out its choice of where an
 * editor opens. The importer can ask for a window already editing the document, then for a
 * window's availability, and the answer tells which opening method fits: withHome goes with
 * openAgendaEditorInHome, withoutHome with openAgendaEditorInNewMainContent. It keeps no state,
 * reading the windows afresh and going through the app root for new content.
 */
#include "LessonaryViewModelKit/shell/root/LVMShellDocumentImporterWindows.h"

#include "LessonaryViewModelKit/foundation/globals/LVMWhiteboard.h"
#include "LessonaryViewModelKit/foundation/primitives/LVMPrimitives.h"
#include "LessonaryViewModelKit/foundation/windows/LVMWindow.h"
#include "LessonaryViewModelKit/foundation/windows/LVMWindowHandOff.h"
#include "LessonaryViewModelKit/shell/home/LVMHomeViewModel.h"
#include "LessonaryViewModelKit/shell/main_window/LVMMainWindowViewModel.h"
#include "LessonaryViewModelKit/shell/root/LVMLessonaryViewModel.h"
#include "LessonaryViewModelKit/shell/windows/LVMWindowQueries.h"

std::shared_ptr<LVMWindow> LVMShellDocumentImporterWindows::firstAgendaEditorMatching(
    const std::shared_ptr<LVMLiveAgendaDocument>& document) {
  return lvm_firstAgendaEditorMatching(*LVM::P()->windowPrimitives(), document);
}

LVMDocumentImporterWindows::Availability LVMShellDocumentImporterWindows::availability(
    const std::shared_ptr<LVMWindow>& window, bool requiringVisibility) {
  // A window without a kind has nothing to lose, so it can take new main content; one with a kind
  // other than main is refused.
  if (!window->kind()) return Availability::withoutHome;
  auto main = lvm_mainWindowViewModel(*window);
  if (!main) return Availability::unavailable;
  if (std::holds_alternative<LVMMainWindowViewModel::NoContent>(main->content())) return Availability::withoutHome;
  auto home = lvm_homeViewModel(*window);
  // For example, a hidden home showing its agendas with no modal is withHome when visibility is
  // not required, and unavailable when it is.
  const bool available = home && std::holds_alternative<LVMHomeViewModel::Agendas>(home->content()) &&
                         std::holds_alternative<LVMHomeViewModel::NoModalContent>(home->modalContent()) &&
                         (!requiringVisibility || home->isVisible());
  return available ? Availability::withHome : Availability::unavailable;
}

// Does nothing for a window without a home.
void LVMShellDocumentImporterWindows::clearStagedModalContent(const std::shared_ptr<LVMWindow>& window) {
  if (auto home = lvm_homeViewModel(*window)) home->dismissModalContent();
}

void LVMShellDocumentImporterWindows::openAgendaEditorInHome(const std::shared_ptr<LVMWindow>& window,
                                                            const std::shared_ptr<LVMLiveAgendaDocument>& document) {
  if (auto home = lvm_homeViewModel(*window)) home->openAgendaEditorFor(document, false);
}

void LVMShellDocumentImporterWindows::openAgendaEditorInNewMainContent(
    const std::shared_ptr<LVMWindow>& window, const std::shared_ptr<LVMLiveAgendaDocument>& document) {
  // The ready-made kind is wrapped in an activity, so the root finds it first and installs it
  // without consulting restoration.
  auto main = LVMMainWindowViewModel::make(LVMHomeViewModel::make(document));
  LVM::WB()->lessonaryViewModel()->configureWindowActivity(window,
                                                           lvm_forWindowKind(LVMWindowKind{LVMWindowKind::Main{main}}));
}

void LVMShellDocumentImporterWindows::openNewAgendaEditor(const std::shared_ptr<LVMLiveAgendaDocument>& document) {
  LVM::WB()->lessonaryViewModel()->openNewAgendaEditor(document);
}
