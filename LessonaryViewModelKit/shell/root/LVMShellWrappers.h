#pragma once
// What the app's older object layer calls of the shell, each forwarded to
// the registry's app root or restoration (LVM::WB()). Main thread.

#include <memory>

class LVMClassSessionViewModel;

class LVMShellWrappers {
 public:
  LVMShellWrappers() = delete;
  static void lessonaryViewModel_configure();
  static void lessonaryViewModel_openNewMainWindow();
  static void lessonaryViewModel_showHelp();
  static void lessonaryViewModel_openNewClassSessionWindowWithViewModel(
      const std::shared_ptr<LVMClassSessionViewModel>& viewModel);
  static void agendaEditorWindowRestoration_fetchDocumentsToRestore();
};
