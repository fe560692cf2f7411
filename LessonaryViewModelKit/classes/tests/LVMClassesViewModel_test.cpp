// The classes list as the home screen uses it, over the stand-in app and the
// real daemon: cards from the daemon's courses in the teacher's kept order,
// moving cards, creating a class from the new-class editor and a delete the
// daemon refuses.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/classes/cards/LVMConcreteClassCardViewModel.h"
#include "LessonaryViewModelKit/classes/editor/LVMNewCourseEditorViewModel.h"
#include "LessonaryViewModelKit/classes/list/LVMClassesViewModel.h"
#include "LessonaryViewModelKit/classes/tests/LVMClassesTestSupport.h"
#include "LessonaryViewModelKit/foundation/colors/LVMColors.h"
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMConcreteErrorAlertViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/toolbar/LVMNavigationToolbarButtonItemViewModel.h"
#include "MentorixKit/catalog/MXKCourseBackground.h"
#include "MentorixKit/catalog/MXKCourseMascot.h"
#include "MentorixKit/client/MXKActiveCourseIdentifierController.h"
#include "MentorixKit/client/MXKUserDefaultBackedOrderPersister.h"
#include "MentorixKit/protocol/MXKCourseRequests.h"

namespace {

// Drives the classes list against the real daemon and checks the cards, the kept order, the
// requests sent and the alerts shown. Each fixture test adds courses to the emptied catalog,
// builds a list over the shared courses controller, acts on a card or an editor, and compares the
// result. Requests pass through the recording performer, so a test can count them and read their
// fields. The daemon's answers arrive later, so checks that depend on them wait first, while
// purely local effects are checked at once. The initialiser runs during static initialisation,
// before any test body.
[[maybe_unused]] const bool kClassesListDaemonConfigured = mxk_configureTestDaemon();

class LVMClassesViewModelTest : public LVMClassesAppTest {
 protected:
  // Every call builds a new list over the same controller, persister and performer. A second call
  // therefore starts from the order the first list kept, and the requests of both would land in
  // one record.
  std::shared_ptr<LVMClassesViewModel> makeList() {
    return LVMClassesViewModel::make(courses, persister, nullptr, whiteboard()->activeCourseIdentifierController(),
                                     performer);
  }
  // The cards' names, the ghost card as "+".
  static std::vector<std::string> names(const LVMClassesViewModel& list) {
    std::vector<std::string> out;
    for (const auto& card : list.classViewModels()) out.push_back(card->isNewClassGhostCard() ? "+" : card->name());
    return out;
  }
  // Identifiers the controller has no course for are skipped, so the result shows the order of the
  // existing classes and cannot reveal a leftover entry of a deleted one. A course without a name
  // shows as "?".
  std::vector<std::string> persistedNames() const {
    std::vector<std::string> out;
    for (const auto& identifier : persister->orderedIdentifiers())
      if (auto course = courses->courseWithIdentifier(identifier)) out.push_back(course->courseName().value_or("?"));
    return out;
  }
  // Returns the first card with that name, or null when there is none or the card is of another
  // type. Callers that use the result directly must know the card is there. Names should be unique
  // within a test.
  static std::shared_ptr<LVMConcreteClassCardViewModel> card(const LVMClassesViewModel& list, const std::string& name) {
    for (const auto& card : list.classViewModels())
      if (!card->isNewClassGhostCard() && card->name() == name)
        return std::dynamic_pointer_cast<LVMConcreteClassCardViewModel>(card);
    return nullptr;
  }

  std::shared_ptr<MXKUserDefaultBackedOrderPersister> persister = std::make_shared<MXKUserDefaultBackedOrderPersister>();
};

TEST_F(LVMClassesViewModelTest, TheKeptOrderComesFirstAndMovesAndNewClassesKeepIt) {
  const auto a = addCourse("A");
  addCourse("B");
  const auto c = addCourse("C");
  // The order kept from an earlier launch knows C and A only.
  persister->setOrderedIdentifiers({c, a});

  auto list = makeList();
  // No wait is needed: SetUp and addCourse already waited until the controller had its courses.
  EXPECT_TRUE(list->didFetch());
  EXPECT_EQ(names(*list), (std::vector<std::string>{"C", "A", "B", "+"}));
  // B was missing from the kept order. Building the list puts it after the known classes and also
  // writes it back to the persister.
  EXPECT_EQ(persistedNames(), (std::vector<std::string>{"C", "A", "B"}));
  // The count follows the three classes, not the four cards.
  EXPECT_EQ(list->validDropIndexes().count(), 3u) << "the ghost card is no place to drop on";

  // B dragged to the front: one removal and one insertion, kept at once.
  std::vector<PFKeyValueChangeKind> changes;
  auto observation = list->addObserver("classViewModels", PFKeyValueObservingOptionNew,
                                       [&](const PFKeyValueChange& change) { changes.push_back(change.kind); });
  // The card goes from position 2 to position 0, turning C, A, B into B, C, A.
  list->moveClassViewModelsToBeforeIndex({card(*list, "B")}, 0);
  EXPECT_EQ(names(*list), (std::vector<std::string>{"B", "C", "A", "+"}));
  EXPECT_EQ(changes, (std::vector<PFKeyValueChangeKind>{PFKeyValueChangeKind::Removal, PFKeyValueChangeKind::Insertion}));
  EXPECT_EQ(persistedNames(), (std::vector<std::string>{"B", "C", "A"}));

  // A card the grid moved already: no announcement, the order kept.
  changes.clear();
  // Here the index is the card's final position: A goes to 1 and C shifts to 2. An announcement
  // would make an observing grid apply a move it has already made.
  list->silentlyMoveClassCardViewModelToIndex(card(*list, "A"), 1);
  EXPECT_TRUE(changes.empty());
  EXPECT_EQ(names(*list), (std::vector<std::string>{"B", "A", "C", "+"}));
  EXPECT_EQ(persistedNames(), (std::vector<std::string>{"B", "A", "C"}));
  list->moveClassViewModelsToBeforeIndex({card(*list, "C")}, 1);
  EXPECT_EQ(names(*list), (std::vector<std::string>{"B", "C", "A", "+"}));

  // "Math" typed in the new-class editor: one create request with what was
  // typed and the editor's defaults, the sheet closing only once the
  // daemon made the class, whose card comes before the ghost card.
  auto editor = list->viewModelForNewClass();
  // A name is what the new editor lacks: setting one is enough to make it ready to commit.
  EXPECT_FALSE(editor->canCommit());
  editor->setName("Math");
  ASSERT_TRUE(editor->canCommit());
  editor->pushUpdate();
  // The editor locks as soon as the update is pushed, while the request is still open.
  EXPECT_TRUE(editor->isInteractionDisabled());
  EXPECT_FALSE(editor->isFinishedUpdating()) << "not before the daemon answered";
  ASSERT_TRUE(waitWhileNotifying([&] { return editor->isFinishedUpdating(); }));
  const auto creates = performer->requestsOf<MXKCreateCourseRequest>();
  ASSERT_EQ(creates.size(), 1u);
  EXPECT_EQ(creates[0]->courseName(), "Math");
  EXPECT_EQ(creates[0]->courseSubtitle(), "");
  EXPECT_EQ(creates[0]->courseDescription(), "");
  EXPECT_EQ(creates[0]->courseBackgroundName(), MXKCourseBackground::defaultBackground()->backgroundName());
  EXPECT_EQ(creates[0]->courseMascotImageName(), MXKCourseMascot::defaultMascot()->imageName());
  // The teacher and student lists are sent as present but empty, while the location is left out
  // altogether.
  EXPECT_EQ(creates[0]->mentorixIdentifiers(), std::vector<std::string>{});
  EXPECT_EQ(creates[0]->studentIdentifiers(), std::vector<std::string>{});
  EXPECT_EQ(creates[0]->locationIdentifier(), std::nullopt);
  // The editor's finish and the card's arrival are separate events, so the end of the first wait
  // does not prove that the list has the new course yet.
  ASSERT_TRUE(waitWhileNotifying([&] { return card(*list, "Math") != nullptr; }));
  EXPECT_EQ(names(*list), (std::vector<std::string>{"B", "C", "A", "Math", "+"}));
  EXPECT_EQ(persistedNames(), (std::vector<std::string>{"B", "C", "A", "Math"}));
  // This counts requests of every type, so it also shows that the moves above changed the order
  // without asking the daemon.
  EXPECT_EQ(performer->requests.size(), 1u) << "nothing else was sent";

  // A second list (the next launch) shows the same order.
  EXPECT_EQ(names(*makeList()), (std::vector<std::string>{"B", "C", "A", "Math", "+"}));
}

TEST_F(LVMClassesViewModelTest, ADeleteTheDaemonRefusesShowsAnAlertAndKeepsTheCard) {
  addCourse("Locked", /*modifiable=*/false);
  addCourse("Open");
  auto list = makeList();
  auto locked = card(*list, "Locked");
  // Stops the test here if the card is missing, since the next step dereferences it.
  ASSERT_NE(locked, nullptr);

  locked->deleteClass();
  // The list does not hold back the delete of a locked class. The request goes out, as the count
  // below shows, and the alert comes from the daemon's refusal.
  ASSERT_TRUE(waitWhileNotifying([&] { return list->errorAlertViewModel() != nullptr; }));
  EXPECT_EQ(list->errorAlertViewModel()->title(), "Failed to Delete Class");
  EXPECT_FALSE(list->errorAlertViewModel()->subtitle().empty());
  ASSERT_EQ(performer->requestsOf<MXKDeleteCourseRequest>().size(), 1u);
  list->errorAlertViewModel()->acknowledge();
  // Acknowledging clears the alert at once, which also lets the check after the second delete tell
  // that no new alert appeared.
  EXPECT_EQ(list->errorAlertViewModel(), nullptr);
  EXPECT_NE(card(*list, "Locked"), nullptr);

  // A delete the daemon does: the card goes with the next courses update.
  card(*list, "Open")->deleteClass();
  ASSERT_TRUE(waitWhileNotifying([&] { return card(*list, "Open") == nullptr; }));
  EXPECT_EQ(list->errorAlertViewModel(), nullptr);
  EXPECT_EQ(persistedNames(), (std::vector<std::string>{"Locked"}));
}

TEST_F(LVMClassesViewModelTest, AnUpdateClosesTheEditorOnlyWhenTheDaemonSavedIt) {
  addCourse("Art");
  const auto locked = addCourse("Exam", /*modifiable=*/false);
  auto list = makeList();

  // Nothing changed: nothing is sent, the editor closes at once, and a
  // course without a subtitle does not count as changed.
  auto editor = card(*list, "Art")->mutableEditorViewModel();
  editor->pushUpdate();
  // Checked without a wait: with no request to answer, the editor finishes inside pushUpdate.
  EXPECT_TRUE(editor->isFinishedUpdating());
  EXPECT_TRUE(performer->requests.empty());

  editor = card(*list, "Art")->mutableEditorViewModel();
  editor->setName("Art History");
  editor->pushUpdate();
  // With a real change the editor stays open until the answer arrives, unlike the unchanged case
  // above.
  EXPECT_FALSE(editor->isFinishedUpdating());
  ASSERT_TRUE(waitWhileNotifying([&] { return editor->isFinishedUpdating(); }));
  auto updates = performer->requestsOf<MXKUpdateCourseRequest>();
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0]->courseName(), "Art History");
  // Unlike a create request, which sends an empty subtitle, an update keeps the difference between
  // missing and empty. Sending "" here would give the course a subtitle it never had.
  EXPECT_EQ(updates[0]->courseSubtitle(), std::nullopt) << "the missing subtitle stays missing";
  EXPECT_EQ(updates[0]->mentorixIdentifiers(), std::nullopt) << "teachers unchanged";
  ASSERT_TRUE(waitWhileNotifying([&] { return card(*list, "Art History") != nullptr; }));

  // The daemon refuses: the editor keeps the edit and shows the alert.
  editor = card(*list, "Exam")->mutableEditorViewModel();
  editor->setName("Finals");
  editor->pushUpdate();
  ASSERT_TRUE(waitWhileNotifying([&] { return editor->errorAlertViewModel() != nullptr; }));
  EXPECT_EQ(editor->errorAlertViewModel()->title(), "Failed to Save Changes");
  EXPECT_FALSE(editor->isFinishedUpdating());
  // The activity indicator stops with the refusal, but the editor stays locked until the alert is
  // acknowledged.
  EXPECT_FALSE(editor->isActivityIndicatorVisible());
  EXPECT_TRUE(editor->isInteractionDisabled());
  editor->errorAlertViewModel()->acknowledge();
  EXPECT_FALSE(editor->isInteractionDisabled());
  EXPECT_EQ(editor->name(), "Finals");
  // The typed name lives only in the editor; the shared course still has its old one.
  EXPECT_EQ(courses->courseWithIdentifier(locked)->courseName(), "Exam");
}

TEST_F(LVMClassesViewModelTest, EditModeTakesTheGhostCardAwayAndLeavingItBringsItBack) {
  addCourse("Art");
  auto list = makeList();
  // Reads the toolbar afresh on each call, so the same lambda serves before and after the mode
  // changes. The comparison covers the order of the items as well as their presence.
  auto identifiers = [&] {
    std::vector<std::string> out;
    for (const auto& item : list->rightItems()) out.push_back(item->identifier());
    return out;
  };
  // The desktop build shows the teacher item outside edit mode only.
  const std::vector<std::string> browsing = {LVMClassesViewModel::kEditMentorixItemIdentifier,
                                             LVMClassesViewModel::kAddItemIdentifier,
                                             LVMClassesViewModel::kEditItemIdentifier};
  EXPECT_EQ(identifiers(), browsing);
  EXPECT_TRUE(list->canPerformAction(LVMClassesViewModel::MenuAction::showTeacherInfo));
  EXPECT_TRUE(list->hasGhostCell());
  list->toggleEditing();
  EXPECT_EQ(identifiers(), std::vector<std::string>{LVMClassesViewModel::kDoneItemIdentifier});
  EXPECT_FALSE(list->canPerformAction(LVMClassesViewModel::MenuAction::showTeacherInfo));
  EXPECT_FALSE(list->hasGhostCell());
  EXPECT_TRUE(card(*list, "Art")->showsDeleteButton());
  // Creating a class is unavailable in edit mode, in step with the ghost card's absence.
  EXPECT_TRUE(list->canPerformAction(LVMClassesViewModel::MenuAction::createClass) == false);
  list->toggleEditing();
  EXPECT_TRUE(list->hasGhostCell());
  EXPECT_FALSE(card(*list, "Art")->showsDeleteButton());
  EXPECT_TRUE(list->canPerformAction(LVMClassesViewModel::MenuAction::createClass));
  list->createClass();
  // createClass raises this flag on the list, and it can be read as soon as the call returns.
  EXPECT_TRUE(list->shouldAddNewCourse());
}

// A view draws every card of the list through the same members; the ghost
// card draws as a new class would.
TEST_F(LVMClassesViewModelTest, TheGhostCardAnswersEveryMemberACardIsDrawnWith) {
  addCourse("Art");
  auto list = makeList();
  ASSERT_TRUE(list->hasGhostCell());
  const auto& cards = list->classViewModels();
  ASSERT_EQ(cards.size(), 2u);
  // The ghost card is the last one. The reference stays good because nothing below changes the
  // list.
  const LVMOrderableClassCardViewModel& ghost = *cards.back();
  ASSERT_TRUE(ghost.isNewClassGhostCard());
  EXPECT_EQ(ghost.mascot(), MXKCourseMascot::defaultMascot());
  EXPECT_EQ(ghost.backgroundName(), MXKCourseBackground::defaultBackground()->backgroundName());
  ASSERT_NE(ghost.backgroundColor(), nullptr);
  EXPECT_TRUE(LVMColorsAreEqual(ghost.backgroundColor(), LVMColors::orangeColor()));
  EXPECT_EQ(ghost.name(), "");
  EXPECT_EQ(ghost.cardSubtitle(), "");
  EXPECT_EQ(ghost.courseDescription(), "");
  EXPECT_EQ(ghost.loggingPrefix(), "");
  // One true member fails the whole line, so the ghost card must offer none of these actions.
  EXPECT_FALSE(ghost.canBeStarted() || ghost.isEditable() || ghost.canShowInfo() || ghost.showsEditButton() ||
               ghost.showsDeleteButton());
  // These are true although isEditable is false: the card is drawn as a class whose parts may be
  // changed, yet it offers no editing itself.
  EXPECT_TRUE(ghost.isModifiable() && ghost.isSubtitleModifiable() && ghost.isBackgroundModifiable() &&
              ghost.isMascotModifiable());
  // Must hold before the last line of the test, which dereferences this identifier to show that it
  // differs from Art's.
  ASSERT_NE(ghost.courseIdentifier(), nullptr);

  // The course's card answers the same members from its course.
  const LVMOrderableClassCardViewModel& art = *cards.front();
  ASSERT_FALSE(art.isNewClassGhostCard());
  EXPECT_EQ(art.name(), "Art");
  EXPECT_NE(art.mascot(), nullptr);
  EXPECT_NE(art.backgroundColor(), nullptr);
  EXPECT_FALSE(art.courseIdentifier()->isEqual(*ghost.courseIdentifier()));
}

// The home screen's side: the class it is handed, the alerts it shows.
class RecordingClassesDelegate : public LVMClassesViewModelDelegate, public LVMClassesViewModelPresentationDelegate {
 public:
  void classesViewModelWantsTransitionToClassSessionViewModel(
      LVMClassesViewModel&, const std::shared_ptr<LVMClassSessionViewModel>& viewModel) override {
    transitions.push_back(viewModel);
  }
  void classesViewModelWantsToPresentDestructiveAlert(LVMClassesViewModel&,
                                                      const std::shared_ptr<LVMDestructiveAlertViewModel>& alert) override {
    // Keeping the alert lets the test answer it later, first with cancel and then with confirm.
    alerts.push_back(alert);
  }
  std::vector<std::shared_ptr<LVMClassSessionViewModel>> transitions;
  std::vector<std::shared_ptr<LVMDestructiveAlertViewModel>> alerts;
};

TEST_F(LVMClassesViewModelTest, StartingAClassWhileAnotherIsActiveWaitsForTheTeachersConfirmation) {
  const auto math = addCourse("Math");
  addCourse("Art");
  auto list = makeList();
  auto delegate = std::make_shared<RecordingClassesDelegate>();
  list->setDelegate(delegate);
  list->setPresentationDelegate(delegate);

  // No class active: the card's start hands the class over at once.
  card(*list, "Art")->startClass();
  // The hand-over happens inside startClass, so no wait is needed.
  ASSERT_EQ(delegate->transitions.size(), 1u);
  EXPECT_NE(delegate->transitions[0], nullptr);
  EXPECT_TRUE(delegate->alerts.empty());

  // In edit mode a start is ignored.
  list->toggleEditing();
  card(*list, "Art")->startClass();
  EXPECT_EQ(delegate->transitions.size(), 1u);
  // Edit mode has to end here, or the start below would be ignored as well and no alert would
  // appear.
  list->toggleEditing();

  // Math runs in the daemon: starting Art asks first.
  courseIdentifier = math;
  activateClassThroughApp();
  // The active identifier may still be null, hence the check before comparing. Starting Art before
  // the app knows that Math is active would take the direct path from above instead of asking.
  ASSERT_TRUE(waitWhileNotifying([&] {
    const auto& active = whiteboard()->activeCourseIdentifierController()->activeCourseIdentifier();
    return active && active->isEqual(*math);
  }));
  card(*list, "Art")->startClass();
  ASSERT_EQ(delegate->alerts.size(), 1u);
  EXPECT_EQ(delegate->transitions.size(), 1u) << "nothing starts before the teacher confirms";
  const auto& alert = delegate->alerts[0];
  EXPECT_EQ(alert->title(), "End Active Class and Start New Class?");
  EXPECT_EQ(alert->subtitle(), "Starting “" "Art” will end “Math” without viewing the Class Summary.");
  EXPECT_EQ(alert->firstButtonTitle(), "Start Class");
  EXPECT_EQ(alert->secondButtonTitle(), "Cancel");
  // Cancel leaves the count at one. The same alert is then confirmed and still starts the class,
  // so cancelling does not use it up.
  alert->userDidCancelAction();
  EXPECT_EQ(delegate->transitions.size(), 1u);
  alert->userDidConfirmAction();
  ASSERT_EQ(delegate->transitions.size(), 2u);
  EXPECT_NE(delegate->transitions[1], nullptr);
}

TEST(LVMClassesDeleteAlertTest, OneNameOrAnyOtherCount) {
  LVMConcreteDeleteAdhocCourseAlertViewModel one({"Math"});
  EXPECT_EQ(one.title(), "Delete Class");
  EXPECT_EQ(one.subtitle(), "Are you sure you want to delete \u201cMath\u201d?");
  EXPECT_EQ(one.firstButtonTitle(), "Delete");
  // Zero names and two names both take the plural wording; only exactly one name is quoted in the
  // text.
  for (const auto& names : {std::vector<std::string>{}, std::vector<std::string>{"A", "B"}}) {
    LVMConcreteDeleteAdhocCourseAlertViewModel several(names);
    EXPECT_EQ(several.title(), "Delete Classes");
    EXPECT_EQ(several.subtitle(), "Are you sure you want to delete classes?");
  }
}

}  // namespace
