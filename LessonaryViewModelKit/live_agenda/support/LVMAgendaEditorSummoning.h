#pragma once
// Edit from a running agenda (the item sheet's toolbar, the sidebar panel's
// menu): the window that already edits the document comes forward, else a
// new agenda-editor window opens on it.

#include <memory>

class LVMLiveAgendaDocument;

void lvm_summonAgendaEditor(const std::shared_ptr<LVMLiveAgendaDocument>& document);
