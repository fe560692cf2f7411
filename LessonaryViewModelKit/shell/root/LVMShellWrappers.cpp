/*
 * Static entry points that look up their target in the registry at each call and keep nothing
 * themselves.
 */
#include "LessonaryViewModelKit/shell/root/LVMShellWrappers.h"

#include "LessonaryViewModelKit/foundation/globals/LVMWhiteboard.h"
#include "LessonaryViewModelKit/shell/restoration/LVMAgendaEditorWindowRestoration.h"
#include "LessonaryViewModelKit/shell/root/LVMLessonaryViewModel.h"

void LVMShellWrappers::lessonaryViewModel_configure() { LVM::WB()->lessonaryViewModel()->configure(); }
void LVMShellWrappers::lessonaryViewModel_openNewMainWindow() { LVM::WB()->lessonaryViewModel()->openNewMainWindow(); }
void LVMShellWrappers::lessonaryViewModel_showHelp() { LVM::WB()->lessonaryViewModel()->showHelp(); }
// The view model must not be null: the root asserts it.
void LVMShellWrappers::lessonaryViewModel_openNewClassSessionWindowWithViewModel(
    const std::shared_ptr<LVMClassSessionViewModel>& viewModel) {
  LVM::WB()->lessonaryViewModel()->openNewClassSessionWindow(viewModel);
}
// Goes to the restoration directly, the same registry object the root asks when it configures a
// window.
void LVMShellWrappers::agendaEditorWindowRestoration_fetchDocumentsToRestore() {
  LVM::WB()->agendaEditorWindowRestoration()->fetchDocumentsToRestore();
}
