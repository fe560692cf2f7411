#include "LessonaryViewModelKit/live_agenda/support/LVMAgendaEditorSummoning.h"

#include "LessonaryViewModelKit/agenda_editor/container/LVMAgendaEditorContainerViewModel.h"
#include "LessonaryViewModelKit/foundation/documents/LVMAgendaDocument.h"
#include "LessonaryViewModelKit/foundation/globals/LVMGlobals.h"
#include "LessonaryViewModelKit/foundation/primitives/LVMPrimitives.h"
#include "LessonaryViewModelKit/foundation/windows/LVMWindow.h"
#include "LessonaryViewModelKit/foundation/windows/LVMWindowHandOff.h"
#include "LessonaryViewModelKit/foundation/windows/LVMWindowPrimitives.h"

void lvm_summonAgendaEditor(const std::shared_ptr<LVMLiveAgendaDocument>& document) {
  if (!document) return;
  // Two open documents are the same document when their URLs are equal.
  const PFURL url = document->fileURL();
  for (const auto& window : LVM::P()->windowPrimitives()->windows()) {
    auto kind = window->kind();
    auto* editor = kind ? std::get_if<LVMWindowKind::AgendaEditor>(&kind->value) : nullptr;
    if (editor && editor->viewModel && editor->viewModel->agendaDocument()->fileURL() == url) return window->activate();
  }
  lvm_openWindowForKind(LVMWindowKind{LVMWindowKind::AgendaEditor{LVMAgendaEditorContainerViewModel::make(document, false, true)}});
}
