/*
 * Answers questions about open windows by unpacking nested variants: a window's kind holds a view
 * model, a main window's content may hold a home, and a home's modal content may hold an agenda
 * editor. The searches walk the window list and stop at the first match, while the foreground
 * query collects all matches. The single-window lookups build on each other, and a different case
 * or a null view model on the way gives null rather than an error.
 */
#include "LessonaryViewModelKit/shell/windows/LVMWindowQueries.h"

#include "LessonaryViewModelKit/agenda_editor/container/LVMAgendaEditorContainerViewModel.h"
#include "LessonaryViewModelKit/foundation/documents/LVMAgendaDocument.h"
#include "LessonaryViewModelKit/foundation/windows/LVMWindow.h"
#include "LessonaryViewModelKit/foundation/windows/LVMWindowPrimitives.h"
#include "LessonaryViewModelKit/shell/home/LVMHomeViewModel.h"
#include "LessonaryViewModelKit/shell/main_window/LVMMainWindowViewModel.h"

namespace {

// The result points into the optional passed in, so that optional must outlive it. Callers that
// read the case keep the kind in a local; a temporary serves only for a null test inside one
// expression.
template <class Case>
const Case* windowKindCase(const std::optional<LVMWindowKind>& kind) {
  return kind ? std::get_if<Case>(&kind->value) : nullptr;
}

bool editsDocumentAt(LVMWindow& window, const PFURL& url) {
  auto kind = window.kind();
  // An editor window is decided here, even with a null view model; only other kinds go on to the
  // home check.
  if (auto* editor = windowKindCase<LVMWindowKind::AgendaEditor>(kind))
    return editor->viewModel && editor->viewModel->agendaDocument()->fileURL() == url;
  auto home = lvm_homeViewModel(window);
  if (!home) return false;
  auto* modal = std::get_if<LVMHomeViewModel::AgendaEditorModal>(&home->modalContent());
  return modal && modal->viewModel && modal->viewModel->agendaDocument()->fileURL() == url;
}

}  // namespace

std::shared_ptr<LVMWindow> lvm_firstAgendaEditorMatching(LVMWindowPrimitives& primitives,
                                                         const std::shared_ptr<LVMLiveAgendaDocument>& document) {
  const PFURL url = document->fileURL();
  for (const auto& window : primitives.windows())
    if (editsDocumentAt(*window, url)) return window;
  return nullptr;
}

std::shared_ptr<LVMWindow> lvm_firstAgendaDetailWindow(LVMWindowPrimitives& primitives) {
  for (const auto& window : primitives.windows())
    if (windowKindCase<LVMWindowKind::AgendaDetail>(window->kind())) return window;
  return nullptr;
}

std::vector<std::shared_ptr<LVMWindow>> lvm_foregroundWindows(LVMWindowPrimitives& primitives) {
  std::vector<std::shared_ptr<LVMWindow>> foreground;
  for (const auto& window : primitives.windows())
    if (window->state() == LVMWindowState::foregrounded) foreground.push_back(window);
  return foreground;
}

std::shared_ptr<LVMMainWindowViewModel> lvm_mainWindowViewModel(LVMWindow& window) {
  auto kind = window.kind();
  auto* main = windowKindCase<LVMWindowKind::Main>(kind);
  return main ? main->viewModel : nullptr;
}

std::shared_ptr<LVMHomeViewModel> lvm_homeViewModel(LVMWindow& window) {
  auto main = lvm_mainWindowViewModel(window);
  // The pointer leads into content owned by the main view model, which the local shared pointer
  // keeps alive until the return.
  auto* home = main ? std::get_if<LVMMainWindowViewModel::Home>(&main->content()) : nullptr;
  return home ? home->viewModel : nullptr;
}

std::shared_ptr<LVMAgendaWindowViewModel> lvm_agendaWindowViewModel(LVMWindow& window) {
  auto kind = window.kind();
  auto* detail = windowKindCase<LVMWindowKind::AgendaDetail>(kind);
  return detail ? detail->viewModel : nullptr;
}
