/*
 * Picks the window for the alert in a single pass over the app's windows. A class session ends the
 * search at once, while weaker candidates are remembered and ranked after the loop. The reader
 * handed in by the shell is shared state that decides how main windows rank.
 */
#include "LessonaryViewModelKit/live_agenda/model/LVMAgendaAlertWindow.h"

#include "LessonaryViewModelKit/foundation/windows/LVMWindow.h"
#include "LessonaryViewModelKit/foundation/windows/LVMWindowPrimitives.h"

namespace {
// A function-local static is built on first use, so the setter works however early it is called.
LVMMainWindowAlertContentReader& mainWindowAlertContentReader() {
  static LVMMainWindowAlertContentReader reader;
  return reader;
}
}  // namespace

void lvm_setMainWindowAlertContentReader(LVMMainWindowAlertContentReader reader) {
  mainWindowAlertContentReader() = std::move(reader);
}

std::shared_ptr<LVMWindow> lvm_firstAgendaAlertPresentableWindow(LVMWindowPrimitives& windows) {
  std::shared_ptr<LVMWindow> agendaDetail, agendaEditor, otherMain;
  const auto& reader = mainWindowAlertContentReader();
  for (const auto& window : windows.windows()) {
    if (window->state() != LVMWindowState::foregrounded) continue;
    auto kind = window->kind();
    if (!kind) continue;
    if (std::holds_alternative<LVMWindowKind::ClassSession>(kind->value)) return window;
    if (std::holds_alternative<LVMWindowKind::AgendaDetail>(kind->value)) {
      // Only the first window of a rank is kept, so the app's order breaks ties.
      if (!agendaDetail) agendaDetail = window;
    } else if (std::holds_alternative<LVMWindowKind::AgendaEditor>(kind->value)) {
      if (!agendaEditor) agendaEditor = window;
    } else if (const auto* main = std::get_if<LVMWindowKind::Main>(&kind->value)) {
      const auto content = reader ? reader(*main) : LVMMainWindowAlertContent::other;
      if (content == LVMMainWindowAlertContent::classSession) return window;
      if (content == LVMMainWindowAlertContent::agendaEditor) {
        if (!agendaEditor) agendaEditor = window;
      } else if (!otherMain) {
        otherMain = window;
      }
    }
  }
  // With an other main window listed before an agenda editor, the editor still wins; null means no
  // window qualified.
  if (agendaDetail) return agendaDetail;
  if (agendaEditor) return agendaEditor;
  return otherMain;
}
