/*
 * Drives PFUndoManager with a small model, Field, whose setter registers its own inverse. Undoing
 * calls the setter again, and what it registers then becomes the redo step, so one function serves
 * edits, undo and redo. The fixture switches off grouping by event, which makes a bare change a
 * step of its own; one test switches it back on and ends run-loop turns by hand. Checks compare
 * field values, action names and a journal of the calls made.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/PFUndoManager.h"

namespace {

// A value whose setter registers its own inverse, as model objects do.
struct Field : std::enable_shared_from_this<Field> {
  int value = 0;
  // Optional log owned by the test; with null, set() records nothing.
  std::vector<std::string>* journal = nullptr;

  void set(PFUndoManager& undo, int v) {
    if (journal)
      journal->push_back(std::string(undo.isUndoing() ? "undo " : (undo.isRedoing() ? "redo " : "")) +
                         std::to_string(value) + "->" + std::to_string(v));
    // The old value has to be saved before the assignment, since the registered action restores
    // it. Going from 0 to 1 registers set(0); undoing runs that, which registers set(1) for redo.
    // The action captures a raw pointer and a reference, so it must not run once the field or the
    // manager is gone.
    int old = value;
    value = v;
    undo.registerUndoWithTarget(this, [this, &undo, old] { set(undo, old); });
  }
};

class PFUndoManagerTest : public ::testing::Test {
 protected:
  // Without this, changes made in one turn would share a group and the step counts in the tests
  // would not hold.
  void SetUp() override { undo_.setGroupsByEvent(false); }
  // Ends the current run-loop turn.
  static void endTurn() { PFRunLoop::main().runPending(); }
  PFUndoManager undo_;
};

}  // namespace

TEST_F(PFUndoManagerTest, GroupsUndoAndRedoAsOneStepWithTheirName) {
  Field field;
  std::vector<std::string> journal;
  field.journal = &journal;
  EXPECT_FALSE(undo_.canUndo());

  undo_.beginUndoGrouping();
  field.set(undo_, 1);
  undo_.beginUndoGrouping();  // nested groups fold into the outer one
  field.set(undo_, 2);
  undo_.endUndoGrouping();
  // Set while the outer group is open, the name goes to that whole group. "Paste" below is set
  // after its change has closed its own group, and names the latest step.
  undo_.setActionName("Typing");
  EXPECT_EQ(undo_.groupingLevel(), 1);
  undo_.endUndoGrouping();
  field.set(undo_, 3);  // its own group
  undo_.setActionName("Paste");

  EXPECT_EQ(undo_.undoActionName(), "Paste");
  undo_.undo();
  EXPECT_EQ(field.value, 2);
  EXPECT_EQ(undo_.undoActionName(), "Typing");
  EXPECT_EQ(undo_.redoActionName(), "Paste");
  // One call takes back both changes of the outer group, from 2 to 0, as the inner group is no
  // step of its own.
  undo_.undo();
  EXPECT_EQ(field.value, 0);
  EXPECT_FALSE(undo_.canUndo());
  EXPECT_TRUE(undo_.canRedo());
  EXPECT_EQ(undo_.redoActionName(), "Typing");

  undo_.redo();  // the group's inverse, registered while undoing, redoes both steps
  EXPECT_EQ(field.value, 2);
  EXPECT_EQ(undo_.undoActionName(), "Typing");
  undo_.redo();
  EXPECT_EQ(field.value, 3);
  EXPECT_FALSE(undo_.canRedo());
  undo_.undo();
  undo_.undo();
  EXPECT_EQ(field.value, 0);

  // Undoing runs a group's actions last to first, so 2->1 comes before 1->0. Their inverses are
  // registered in that order and reversed again by redo, which replays 0->1 and then 1->2.
  EXPECT_EQ(journal, (std::vector<std::string>{"0->1", "1->2", "2->3", "undo 3->2", "undo 2->1", "undo 1->0",
                                               "redo 0->1", "redo 1->2", "redo 2->3", "undo 3->2", "undo 2->1",
                                               "undo 1->0"}));
  EXPECT_FALSE(undo_.isUndoing());
  EXPECT_FALSE(undo_.isRedoing());
}

TEST_F(PFUndoManagerTest, NewChangeClearsRedoButChangesWhileUndoingDoNot) {
  Field field;
  field.set(undo_, 1);
  field.set(undo_, 2);
  undo_.undo();
  EXPECT_TRUE(undo_.canRedo());
  // A fresh change drops the redo step, while the set() call made inside undo() above did not. The
  // steps left are 1->5 and 0->1, so two undos give 1 and then 0.
  field.set(undo_, 5);
  EXPECT_FALSE(undo_.canRedo());
  undo_.undo();
  EXPECT_EQ(field.value, 1);
  undo_.undo();
  EXPECT_EQ(field.value, 0);
  EXPECT_FALSE(undo_.canUndo());
  undo_.undo();  // nothing left: no effect
  EXPECT_EQ(field.value, 0);
}

TEST_F(PFUndoManagerTest, EventGroupingClosesAtTheEndOfTheTurn) {
  undo_.setGroupsByEvent(true);
  Field field;
  field.set(undo_, 1);
  field.set(undo_, 2);
  EXPECT_EQ(undo_.groupingLevel(), 1);
  // Running the main loop is what closes the group, so both changes above become one step and a
  // later undo goes from 2 straight to 0.
  endTurn();
  EXPECT_EQ(undo_.groupingLevel(), 0);
  field.set(undo_, 3);
  undo_.setActionName("Third");
  // Undo within the same turn closes the open event group first.
  EXPECT_TRUE(undo_.canUndo());
  EXPECT_EQ(undo_.undoActionName(), "Third");
  undo_.undo();
  EXPECT_EQ(field.value, 2);
  undo_.undo();
  EXPECT_EQ(field.value, 0);
  endTurn();  // the stale closing block of the first group must not disturb anything
  EXPECT_EQ(undo_.groupingLevel(), 0);
  undo_.redo();
  EXPECT_EQ(field.value, 2);
}

TEST_F(PFUndoManagerTest, RemovingATargetsActions) {
  Field a, b;
  undo_.beginUndoGrouping();
  a.set(undo_, 1);
  b.set(undo_, 1);
  undo_.endUndoGrouping();
  a.set(undo_, 2);  // a group with only a's action

  // Removal reaches into groups. The group with only a's action is left empty and vanishes, so the
  // next undo takes the mixed group; a stays at 2 because nothing is left to restore it.
  undo_.removeAllActionsWithTarget(&a);
  undo_.undo();  // the mixed group, without a's part
  EXPECT_EQ(a.value, 2);
  EXPECT_EQ(b.value, 0);
  EXPECT_FALSE(undo_.canUndo());  // a's own group went with its action

  undo_.redo();
  EXPECT_EQ(b.value, 1);
  undo_.removeAllActions();
  EXPECT_FALSE(undo_.canUndo());
  EXPECT_FALSE(undo_.canRedo());
}

TEST_F(PFUndoManagerTest, WeakTargetsAreSkippedOnceGone) {
  auto gone = std::make_shared<Field>();
  auto kept = std::make_shared<Field>();
  kept->value = 7;
  undo_.beginUndoGrouping();
  undo_.registerUndoWithTarget<Field>(gone, [](Field& f) { f.value = -1; });
  undo_.registerUndoWithTarget<Field>(kept, [](Field& f) { f.value = 0; });
  undo_.endUndoGrouping();
  // Drops the last owner outside the manager. The action for the lost object must be skipped
  // without stopping the other action in its group, which sets kept to 0.
  gone.reset();
  undo_.undo();
  EXPECT_EQ(kept->value, 0);

  undo_.registerUndoWithTarget<Field>(kept, [](Field& f) { f.value = 9; });
  undo_.removeAllActionsWithTarget(kept);
  EXPECT_FALSE(undo_.canUndo());
}

TEST_F(PFUndoManagerTest, LevelsAndDisabledRegistration) {
  Field field;
  undo_.setLevelsOfUndo(2);
  // Four steps are registered but two are kept, 3->4 and 2->3, so undoing stops at 2.
  for (int v = 1; v <= 4; ++v) field.set(undo_, v);
  undo_.undo();
  undo_.undo();
  EXPECT_EQ(field.value, 2);
  EXPECT_FALSE(undo_.canUndo());  // the oldest two were dropped

  undo_.setLevelsOfUndo(0);
  // Disabling nests: after two calls one enable is not enough, and the change to 11 still goes
  // unrecorded. The field itself changes all the same, which is why the last undo returns to 11.
  undo_.disableUndoRegistration();
  undo_.disableUndoRegistration();
  field.set(undo_, 10);
  undo_.enableUndoRegistration();
  EXPECT_FALSE(undo_.isUndoRegistrationEnabled());
  field.set(undo_, 11);
  undo_.enableUndoRegistration();
  EXPECT_TRUE(undo_.isUndoRegistrationEnabled());
  EXPECT_FALSE(undo_.canUndo());
  EXPECT_TRUE(undo_.canRedo());  // ignored registrations do not clear redo either
  field.set(undo_, 12);
  undo_.undo();
  EXPECT_EQ(field.value, 11);
}

// A name alone does not make a step; it is discarded along with the empty group.
TEST_F(PFUndoManagerTest, EmptyGroupsAreDiscarded) {
  undo_.beginUndoGrouping();
  undo_.setActionName("Nothing");
  undo_.endUndoGrouping();
  EXPECT_FALSE(undo_.canUndo());
  EXPECT_EQ(undo_.undoActionName(), "");
}

// EXPECT_DEATH runs its block in a child process, so the abort does not end the test run. In the
// second block undo() is called while an explicitly begun group is still open, and it aborts
// instead of undoing part of it.
TEST(PFUndoManagerDeathTest, MisuseIsFatal) {
  EXPECT_DEATH(
      {
        PFUndoManager undo;
        undo.endUndoGrouping();
      },
      "endUndoGrouping called with no matching begin");
  EXPECT_DEATH(
      {
        PFUndoManager undo;
        undo.beginUndoGrouping();
        undo.registerUndoWithTarget(nullptr, [] {});
        undo.undo();
      },
      "too many nested undo groups");
}
