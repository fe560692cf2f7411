/*
 * Brings the editor of a running agenda's document to the front, or opens one.
 * lvm_summonAgendaEditor asks the installed finder for a window, or firstAgendaEditorWindow while
 * none is installed, and activates what it gets. The finder lives in one process-wide slot that
 * lvm_setAgendaEditorWindowFinder overwrites; an empty finder brings the built-in search back.
 */
#include "LessonaryViewModelKit/live_agenda/support/LVMAgendaEditorSummoning.h"

#include "LessonaryViewModelKit/agenda_editor/container/LVMAgendaEditorContainerViewModel.h"
#include "LessonaryViewModelKit/foundation/documents/LVMAgendaDocument.h"
#include "LessonaryViewModelKit/foundation/globals/LVMGlobals.h"
#include "LessonaryViewModelKit/foundation/primitives/LVMPrimitives.h"
#include "LessonaryViewModelKit/foundation/windows/LVMWindow.h"
#include "LessonaryViewModelKit/foundation/windows/LVMWindowHandOff.h"
#include "LessonaryViewModelKit/foundation/windows/LVMWindowPrimitives.h"
#include "platform/foundation/PFAssert.h"

namespace {
// A static inside the function is built on first use, so a finder can be installed even during the
// start-up of other globals.
LVMAgendaEditorWindowFinder& finderSlot() {
  static LVMAgendaEditorWindowFinder finder;
  return finder;
}

// Two open documents are the same document when their URLs are equal.
std::shared_ptr<LVMWindow> firstAgendaEditorWindow(LVMWindowPrimitives& windows,
                                                   const std::shared_ptr<LVMLiveAgendaDocument>& document) {
  const PFURL url = document->fileURL();
  for (const auto& window : windows.windows()) {
    // Kept in a local because the pointer taken from it below points into this object.
    auto kind = window->kind();
    auto* editor = kind ? std::get_if<LVMWindowKind::AgendaEditor>(&kind->value) : nullptr;
    if (editor && editor->viewModel && editor->viewModel->agendaDocument()->fileURL() == url) return window;
  }
  return nullptr;
}
}  // namespace

void lvm_setAgendaEditorWindowFinder(LVMAgendaEditorWindowFinder finder) { finderSlot() = std::move(finder); }

void lvm_summonAgendaEditor(const std::shared_ptr<LVMLiveAgendaDocument>& document) {
  PF_ASSERT_MAIN_THREAD();
  if (!document) return;
  auto& windows = *LVM::P()->windowPrimitives();
  const auto& finder = finderSlot();
  // An installed finder has the last word: when it finds nothing, the built-in search is not tried
  // as well.
  if (auto window = finder ? finder(windows, document) : firstAgendaEditorWindow(windows, document))
    return window->activate();
  // Reached just when no window was found, and done before the editor's view model is made on the
  // document.
  document->willHandToClassSession();
  lvm_openWindowForKind(LVMWindowKind{LVMWindowKind::AgendaEditor{LVMAgendaEditorContainerViewModel::make(document, false, true)}});
}
