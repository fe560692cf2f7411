// The menu bar's model: its elements, the delegates that retitle and
// check-mark them, and the rebuild subscriptions.
#include <gtest/gtest.h>

#include <set>

#include "LessonaryViewModelKit/shell/menu/LVMConcreteSystemMenuViewModel.h"
#include "MentorixKit/core/setup/MXKAppConstants.h"

namespace {

// Exercises the menu model through a stub delegate and through rebuild sinks. The stub gives one
// fixed title whatever the action, check-marks only "lock", and records the title questions it
// gets. The tests read elements through the model, so a title or check mark reflects the delegates
// alive at that moment. Each test works on its own model from make(), and only the last also
// touches the shared one.
class Answering : public LVMSystemMenuViewModelDelegate {
 public:
  Answering(std::optional<std::string> title, bool checks) : title_(std::move(title)), checks_(checks) {}
  std::optional<std::string> systemMenuViewModelCustomTitleForElementWithAction(LVMSystemMenuViewModel&,
                                                                                const std::string& action) override {
    // Only title questions are recorded; a check-mark question leaves no trace, so the count taken
    // later is purely of title reads.
    asked.push_back(action);
    return title_;
  }
  bool systemMenuViewModelIsElementWithActionCheckmarked(LVMSystemMenuViewModel&, const std::string& action) override {
    return checks_ && action == "lock";
  }
  std::vector<std::string> asked;

 private:
  std::optional<std::string> title_;
  bool checks_;
};

TEST(LVMSystemMenuTest, ElementsAreBuiltOnceInTableOrderWithTheirKeysAndModifiers) {
  auto menu = LVMConcreteSystemMenuViewModel::make();
  ASSERT_EQ(menu->elements().size(), 36u);
  EXPECT_EQ(menu->elements().front(), menu->openNewWindowCommand());
  EXPECT_EQ(menu->elements().back(), menu->viewAgendasKeyCommand());
  std::set<std::string> identifiers;
  for (const auto& element : menu->elements()) identifiers.insert(element->identifier());
  // A set drops duplicates, so 36 entries from 36 elements means no two share an identifier.
  EXPECT_EQ(identifiers.size(), 36u);
  EXPECT_EQ(menu->lockKeyCommand()->identifier(), "MXKSystemMenuElement-lock");
  EXPECT_EQ(menu->actionsMenuTitle(), "Actions");

  struct Row {
    LVMConcreteSystemMenuViewModel::Element element;
    std::int64_t type;
    std::string title, keys;
    std::uint64_t modifiers;
    std::string action;
    bool hidden;
  };
  // A sample of nine elements. Types 0 and 2 appear here with empty keys and no modifiers, and
  // cancel is the one hidden row, with a key but no modifiers.
  const Row rows[] = {
      {menu->openNewWindowCommand(), 1, "New Window", "N", 0x180000, "openNewWindow", false},
      {menu->removeStudentCommand(), 0, "Remove Student", "", 0, "removeStudent", false},
      {menu->numStudentsSelectedLabel(), 2, "No students selected", "", 0, "numStudentsSelected", false},
      {menu->removeGroupKeyCommand(), 1, "Remove Group", "\x08", 0x180000, "removeGroup", false},
      {menu->assignSlatexesKeyCommand(), 1, "Assign Slatexes", "\\", 0x100000, "assignSlatexes", false},
      {menu->resetPasswordKeyCommand(), 1, "Reset Password", "'", 0x100000, "resetPassword", false},
      {menu->viewScreenKeyCommand(), 1, "View Screen", MXKKeyInputDownArrow, 0x100000, "viewScreen", false},
      {menu->cancelKeyCommand(), 1, "Cancel", MXKKeyInputEscape, 0, "cancel", true},
      {menu->viewClassesKeyCommand(), 1, "Classes", "C", 0x140000, "viewClasses", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.action);
    EXPECT_EQ(row.element->elementType(), row.type);
    EXPECT_EQ(row.element->title(), row.title);
    EXPECT_EQ(row.element->inputKeys(), row.keys);
    EXPECT_EQ(row.element->modifierFlags(), row.modifiers);
    EXPECT_EQ(row.element->action(), row.action);
    EXPECT_EQ(row.element->isHidden(), row.hidden);
  }
}

TEST(LVMSystemMenuTest, DelegatesRetitleAndCheckMarkUntilTheyGo) {
  auto menu = LVMConcreteSystemMenuViewModel::make();
  const auto& lock = menu->lockKeyCommand();
  EXPECT_EQ(lock->title(), "Lock");
  EXPECT_FALSE(lock->isCheckmarked());

  auto silent = std::make_shared<Answering>(std::nullopt, false);
  auto titled = std::make_shared<Answering>("Lock All", true);
  menu->addDelegate(silent);
  menu->addDelegate(titled);
  EXPECT_EQ(lock->title(), "Lock All") << "a delegate with nothing to say hides no other's title";
  EXPECT_TRUE(lock->isCheckmarked());
  EXPECT_FALSE(menu->muteKeyCommand()->isCheckmarked());

  // The test holds the one strong reference and never removes the delegate from the menu, so the
  // title can fall back to "Lock" only if the menu does not own its delegates.
  titled.reset();
  EXPECT_EQ(lock->title(), "Lock");
  EXPECT_FALSE(lock->isCheckmarked());
  // Copied while the delegate still exists, as the pointer is null after the reset. The count is
  // 2: one title read with both delegates present and one after the titled one went; the read
  // before they were added does not count.
  const auto asked = silent->asked.size();
  silent.reset();
  EXPECT_EQ(lock->title(), "Lock") << "a delegate gone is not asked";
  EXPECT_EQ(asked, 2u);
}

TEST(LVMSystemMenuTest, ARebuildCallsTheSubscribersOfThatMomentUntilCancelled) {
  auto menu = LVMConcreteSystemMenuViewModel::make();
  int first = 0, second = 0, late = 0;
  std::shared_ptr<MXKBlockCancelable> lateToken;
  auto one = menu->subscribeToRebuildEventsWithSinkBlock([&] {
    ++first;
    // The token is kept outside the sink because releasing it cancels the subscription. The null
    // check keeps a later rebuild from subscribing again while the token is held.
    if (!lateToken) lateToken = menu->subscribeToRebuildEventsWithSinkBlock([&] { ++late; });
  });
  auto two = menu->subscribeToRebuildEventsWithSinkBlock([&] { ++second; });
  menu->setNeedsRebuild();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(late, 0) << "a subscription made during a rebuild counts from the next";

  two->cancel();
  // A second cancel on the same token must be harmless.
  two->cancel();
  // Ends the first late subscription. The next rebuild finds the token empty and subscribes anew,
  // but that sink would wait for a third rebuild, so late stays 0.
  lateToken.reset();
  menu->setNeedsRebuild();
  EXPECT_EQ(first, 2);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(late, 0) << "released is cancelled";

  // The sinks capture menu by reference, so they hold no ownership that would keep the model alive
  // past this reset.
  menu.reset();
  one->cancel();  // the model gone: nothing to do
  EXPECT_EQ(LVMConcreteSystemMenuViewModel::shared(), LVMConcreteSystemMenuViewModel::shared());
}

}  // namespace
