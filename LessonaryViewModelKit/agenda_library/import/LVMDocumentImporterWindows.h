#pragma once
// What the document importer needs of the app's windows beyond the window
// vocabulary of foundation: which window edits a document, whether a window
// can take an agenda editor (its main window shows the library's home
// without a sheet, or shows nothing yet), and the three ways of opening an
// editor. The main window, its home and the app root live in the shell, above
// this module; the shell implements this and hands it to the importer.
// Main thread.

#include <memory>

class LVMLiveAgendaDocument;
class LVMWindow;

class LVMDocumentImporterWindows {
 public:
  enum class Availability {
    unavailable,
    // A main window whose home shows the agendas without modal content.
    withHome,
    // A window with no kind yet, or a main window with no content.
    withoutHome,
  };

  virtual ~LVMDocumentImporterWindows() = default;
  // The first window that shows an editor of the document (same file URL).
  virtual std::shared_ptr<LVMWindow> firstAgendaEditorMatching(
      const std::shared_ptr<LVMLiveAgendaDocument>& document) = 0;
  // With visibility required, a home must also be visible to count.
  virtual Availability availability(const std::shared_ptr<LVMWindow>& window, bool requiringVisibility) = 0;
  // Drops the staged modal content of the window's home, if it has one.
  virtual void clearStagedModalContent(const std::shared_ptr<LVMWindow>& window) = 0;
  // In a window available with a home: its home opens the editor.
  virtual void openAgendaEditorInHome(const std::shared_ptr<LVMWindow>& window,
                                      const std::shared_ptr<LVMLiveAgendaDocument>& document) = 0;
  // In a window available without a home: a new main window content around
  // a home made for the document.
  virtual void openAgendaEditorInNewMainContent(const std::shared_ptr<LVMWindow>& window,
                                                const std::shared_ptr<LVMLiveAgendaDocument>& document) = 0;
  // A new editor window.
  virtual void openNewAgendaEditor(const std::shared_ptr<LVMLiveAgendaDocument>& document) = 0;
};
