#pragma once
// The document importer's view of the shell's windows: which window edits a
// document, which can take an editor, and the ways of opening one. A window
// takes an editor in its home when its main window shows a home that shows
// the agendas with nothing presented (and is visible, when asked); it takes
// one in new main-window content when it has no kind yet or its main window
// shows nothing. Main thread.

#include "LessonaryViewModelKit/agenda_library/import/LVMDocumentImporterWindows.h"

class LVMShellDocumentImporterWindows : public LVMDocumentImporterWindows {
 public:
  std::shared_ptr<LVMWindow> firstAgendaEditorMatching(const std::shared_ptr<LVMLiveAgendaDocument>& document) override;
  Availability availability(const std::shared_ptr<LVMWindow>& window, bool requiringVisibility) override;
  void clearStagedModalContent(const std::shared_ptr<LVMWindow>& window) override;
  void openAgendaEditorInHome(const std::shared_ptr<LVMWindow>& window,
                              const std::shared_ptr<LVMLiveAgendaDocument>& document) override;
  void openAgendaEditorInNewMainContent(const std::shared_ptr<LVMWindow>& window,
                                        const std::shared_ptr<LVMLiveAgendaDocument>& document) override;
  void openNewAgendaEditor(const std::shared_ptr<LVMLiveAgendaDocument>& document) override;
};
