// Agenda-editor windows brought back after a relaunch, over the stand-in
// app, its documents and the real daemon's agenda library.
#include <gtest/gtest.h>

#include "LessonaryViewModelKit/agenda_editor/container/LVMAgendaEditorContainerViewModel.h"
#include "LessonaryViewModelKit/foundation/documents/LVMAgendaDocument.h"
#include "LessonaryViewModelKit/shell/restoration/LVMAgendaEditorWindowRestoration.h"
#include "LessonaryViewModelKit/shell/tests/LVMShellTestSupport.h"
#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"
#include "app/testing/LSAAgendaDocumentOpening.h"
#include "platform/foundation/PFPath.h"

namespace {

using Paths = LVMAgendaEditorWindowRestoration::Paths;

// Runs window restoration end to end: a table from window identifier to agenda path is stored, the
// app relaunches, and windows are restored by identifier. The table lives in the preferences,
// which outlast the relaunch, while the windows and the registry do not. Both the table and the
// keep-windows default must be set before relaunch(), since the new launch takes its snapshot from
// them. Content that depends on the daemon arrives later, so the tests wait for a window's kind or
// closure before looking at its editor.
class LVMWindowRestorationTest : public LVMShellAppTest {
 protected:
  // An unset preference reads as an empty table, so this cannot tell a removed value from a stored
  // empty one.
  Paths table() const {
    return whiteboard()->preferences()->agendaEditorPathsByWindowPersistentIdentifier()->value().value_or(Paths{});
  }
  void setTable(Paths paths) {
    whiteboard()->preferences()->agendaEditorPathsByWindowPersistentIdentifier()->setValue(std::move(paths));
  }
  // Gives null while a window has no kind yet, or when its kind is not an agenda editor. The
  // window itself must not be null.
  static std::shared_ptr<LVMAgendaEditorContainerViewModel> editorOf(const std::shared_ptr<LSAWindow>& window) {
    auto kind = window->kind();
    auto* editor = kind ? std::get_if<LVMWindowKind::AgendaEditor>(&kind->value) : nullptr;
    return editor ? editor->viewModel : nullptr;
  }
};

TEST_F(LVMWindowRestorationTest, ARelaunchReopensTheEditorOfAKnownAgendaAndClosesTheWindowOfAGoneOne) {
  const PFURL a = createAgenda("Restored");
  // A path beside the real agenda, in the same directory, at which no agenda was created.
  const std::string b = PFPathByAppendingComponent(PFPathByDeletingLastPathComponent(a.path()), "Gone.lessonagenda");
  setDefault("NSQuitAlwaysKeepsWindows", PFValue(true));
  setTable({{"W1", a.path()}, {"W2", b}});
  relaunch();

  // Must exist before the windows are restored, or the error logged for W2 would be missed.
  PFLogCapture capture(PFLogLevel::Error);
  EXPECT_TRUE(root()->windowPersistentIdentifierHasContentToRestore("W1"));
  EXPECT_TRUE(table().empty()) << "the launch snapshot takes the table over";
  auto w1 = app->windows()->restoreWindow("W1");
  auto w2 = app->windows()->restoreWindow("W2");
  EXPECT_FALSE(w1->kind()) << "decided once the daemon has answered";
  // Waits for both outcomes together, so the test does not depend on which window is settled
  // first.
  ASSERT_TRUE(waitFor([&] { return w1->kind() && w2->state() == LVMWindowState::closed; }));
  auto editor = editorOf(w1);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->agendaDocument()->fileURL().path(), a.path());
  EXPECT_FALSE(w2->kind());
  EXPECT_TRUE(capture.contains("Closing window with persistentIdentifier W2 due to error"));
  EXPECT_EQ(table(), (Paths{{"W1", a.path()}})) << "the window gone drops out";

  w1->close();
  EXPECT_TRUE(table().empty());
  // Looks at the raw default because table() is empty either way: closing the last editor must
  // remove the key, not store an empty table.
  EXPECT_TRUE(MXK::P()->userDefaults()->objectForKey("agendaEditorPathsByWindowPersistentIdentifier").isNull());
}

TEST_F(LVMWindowRestorationTest, EditorWindowsComeBackOnlyWhileThePlatformKeepsWindows) {
  const PFURL url = createAgenda("Remembered");
  auto document = LSAOpenAgendaDocument(url);
  ASSERT_NE(document, nullptr);
  // Both windows show the same document, yet each gets its own table entry, because the key is the
  // window's identifier and the path is only the value.
  auto first = openWindow([&] { root()->openNewAgendaEditor(document); });
  auto second = openWindow([&] { root()->openNewAgendaEditor(document); });
  ASSERT_NE(editorOf(first), nullptr);
  ASSERT_NE(editorOf(second), nullptr);
  const std::string one = first->persistentIdentifier(), two = second->persistentIdentifier();
  EXPECT_EQ(table(), (Paths{{one, url.path()}, {two, url.path()}}));

  // Windows not kept: the next launch restores nothing and forgets the table.
  relaunch();
  // SetUp cleared the keep-windows default and this test has not set it yet, so the two stored
  // entries do not count.
  EXPECT_FALSE(root()->windowPersistentIdentifierHasContentToRestore(one));
  EXPECT_TRUE(table().empty());
  EXPECT_NE(mainOf(app->windows()->restoreWindow(one)), nullptr) << "a fresh main window, at once";

  // Kept: two windows of one agenda are one request URL and one document.
  setTable({{one, url.path()}, {two, url.path()}});
  setDefault("NSQuitAlwaysKeepsWindows", PFValue(true));
  relaunch();
  auto restoration = whiteboard()->agendaEditorWindowRestoration();
  // Held here so that its results can be read after the windows have been restored.
  auto fetch = restoration->faultInDocumentsOperation();
  // Requests are grouped by URL: two identifiers with the same path make one entry.
  EXPECT_EQ(fetch->windowPersistentIdentifiersByAgendaURL().size(), 1u);
  auto w1 = app->windows()->restoreWindow(one);
  auto w2 = app->windows()->restoreWindow(two);
  // Nothing has waited since the relaunch. A waitFor placed above this line could let the
  // connection come up and spoil the condition.
  EXPECT_NE(whiteboard()->daemonProxy()->currentStateName(), "Connected")
      << "asked before the daemon connection is up, as at launch: the request waits for it";
  ASSERT_TRUE(waitFor([&] { return w1->kind() && w2->kind(); }));
  const auto& documents = fetch->documentsByWindowPersistentIdentifier();
  // Stops the test here if an entry is missing, since at() below would throw.
  ASSERT_EQ(documents.size(), 2u);
  EXPECT_EQ(documents.at(one), documents.at(two));
  EXPECT_EQ(editorOf(w2)->agendaDocument()->fileURL().path(), url.path());
  EXPECT_EQ(table(), (Paths{{one, url.path()}, {two, url.path()}}));

  // An identifier outside the snapshot answers at once.
  bool answered = false;
  // The callback has to run before this call returns, as no wait follows. The flag turns true only
  // for NoContent, so a late answer or one of another kind fails the check.
  restoration->fetchRestoredContentFor("other", [&](LVMAgendaEditorWindowRestoration::RestorationResult result) {
    answered = std::holds_alternative<LVMAgendaEditorWindowRestoration::NoContent>(result);
  });
  EXPECT_TRUE(answered);
}

}  // namespace
