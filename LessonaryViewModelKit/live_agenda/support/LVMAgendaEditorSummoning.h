#pragma once
// Edit from a running agenda (the item sheet's toolbar, the sidebar panel's
// menu): the window that already edits the document comes forward, else the
// document is prepared for the hand-over and a new agenda-editor window
// opens on it.
//
// Which windows edit a document is the shell's to tell (a main window whose
// home presents the document's editor counts too): until the shell hands in
// its finder, only agenda-editor windows are looked at.

#include <functional>
#include <memory>

class LVMLiveAgendaDocument;
class LVMWindow;
class LVMWindowPrimitives;

using LVMAgendaEditorWindowFinder =
    std::function<std::shared_ptr<LVMWindow>(LVMWindowPrimitives&, const std::shared_ptr<LVMLiveAgendaDocument>&)>;

// The shell's finder of the first window that edits a document; none: agenda-editor windows only.
void lvm_setAgendaEditorWindowFinder(LVMAgendaEditorWindowFinder finder);

void lvm_summonAgendaEditor(const std::shared_ptr<LVMLiveAgendaDocument>& document);
