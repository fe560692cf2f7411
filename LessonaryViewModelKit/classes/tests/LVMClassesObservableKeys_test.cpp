// The observable keys of a class card, bound as the "Classes" screen and the
// class editor bind to them, over the stand-in app and the real daemon: each
// key answers its getter, and each way its sources change (the daemon's
// newer course, edit and reorder mode, the editor's edits, a commit)
// announces each key that follows it once, however many of its sources one
// course update changed.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "LessonaryViewModelKit/classes/cards/LVMConcreteClassCardViewModel.h"
#include "LessonaryViewModelKit/classes/list/LVMClassesViewModel.h"
#include "LessonaryViewModelKit/classes/roster/LVMConcreteMentorixPickerViewModel.h"
#include "LessonaryViewModelKit/classes/tests/LVMClassesTestSupport.h"
#include "LessonaryViewModelKit/foundation/tests/LVMObservableKeysCheck.h"
#include "LessonaryViewModelKit/foundation/uikit/toolbar/LVMNavigationToolbarButtonItemViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMConcreteErrorAlertViewModel.h"
#include "MentorixKit/catalog/MXKCourseBackground.h"
#include "MentorixKit/catalog/MXKCourseMascot.h"
#include "MentorixKit/catalog/MXKDeepCourse.h"
#include "MentorixKit/catalog/MXKLocation.h"
#include "MentorixKit/client/MXKUserDefaultBackedOrderPersister.h"
#include "MentorixKit/core/primitives/MXKColor.h"

namespace {

// A namespace-scope initializer, so the daemon is configured before a test body here can start.
// The value itself is not read, hence maybe_unused.
[[maybe_unused]] const bool kClassesKeysDaemonConfigured = mxk_configureTestDaemon();

// Holds the list, one of its cards and the class they are tested with. The members are filled in a
// fixed order: identifier from addCourse(), then list, then card through cardOfCourse(), which
// looks in the list for the identifier. gtest makes a fresh fixture per test, so a list or card is
// not carried over to the next.
class LVMClassesObservableKeysTest : public LVMClassesAppTest {
 protected:
  // Finds the card by the value of its course identifier. The ghost card is ruled out before the
  // identifier is dereferenced. Null when no card matches, so the caller has to check.
  std::shared_ptr<LVMConcreteClassCardViewModel> cardOfCourse() const {
    for (const auto& card : list->classViewModels())
      if (!card->isNewClassGhostCard() && card->courseIdentifier()->isEqual(*identifier))
        return std::dynamic_pointer_cast<LVMConcreteClassCardViewModel>(card);
    return nullptr;
  }
  // The daemon stores a newer version of the class; returns once the
  // list handed it to the card.
  void daemonChangesCourse(const std::function<void(MXKCourse::Fields&)>& change) {
    auto course = catalog->courseWithIdentifier(*identifier);
    // A failed ASSERT returns from this helper alone; gtest marks the test as failed, but the
    // caller runs on.
    ASSERT_NE(course, nullptr);
    // The change is applied to a copy of the stored fields, so what earlier steps set stays in
    // force: the subtitle given in the first daemon step is still there when a later one sets
    // beingRemoved.
    MXKCourse::Fields fields = course->fields();
    change(fields);
    auto newer = std::make_shared<MXKCourse>(std::move(fields));
    catalog->upsertCourse(newer);
    // The card's course is compared on four fields: name, beingRemoved, subtitle and modifiable. A
    // change has to touch one of them, or the condition holds at once and the helper goes on
    // before the card has the newer course. The first daemon step also sets a description, a
    // colour and subtitleModifiable; it is the subtitle that makes it wait. A null deepCourse()
    // counts as not there yet.
    ASSERT_TRUE(waitWhileNotifying([&] {
      auto deep = card->deepCourse();
      return deep && deep->course()->fields().name == newer->fields().name &&
             deep->course()->isBeingRemoved() == newer->isBeingRemoved() &&
             deep->course()->courseSubtitle() == newer->courseSubtitle() &&
             deep->course()->isModifiable() == newer->isModifiable();
    }));
    // Lets work already queued on the main loop run out, so that its announcements fall in this
    // step and not in the next one.
    ASSERT_TRUE(PFRunMainLoopUntilIdle());
  }

  std::shared_ptr<MXKUserDefaultBackedOrderPersister> persister = std::make_shared<MXKUserDefaultBackedOrderPersister>();
  std::shared_ptr<LVMClassesViewModel> list;
  // Set by the class card test alone. daemonChangesCourse() dereferences it, so a test has to set
  // it before calling that.
  std::shared_ptr<LVMConcreteClassCardViewModel> card;
  FWFControlGroupIdentifierRef identifier;
};

}  // namespace

// Runs one chain of steps: edit mode and a drag from the list, four changes from the daemon, the
// editor's edits and last a commit. A step starts from the state the one before left, so the order
// matters: edit mode is entered first and not left again, the unlock step needs the lock before
// it, and the commit finds the name that an earlier step cleared.
TEST_F(LVMClassesObservableKeysTest, AClassCardsKeysAnswerAndAnnounceOncePerChange) {
  // The class is stored before the list is made, because its card is looked up straight after,
  // without a wait.
  identifier = addCourse("Geology");
  list = LVMClassesViewModel::make(courses, persister, nullptr, whiteboard()->activeCourseIdentifierController(), performer);
  card = cardOfCourse();
  ASSERT_NE(card, nullptr);
  auto location = std::make_shared<MXKLocation>("Room 12", "room-12");

  // What a newer course from the daemon announces besides the keys it
  // changes: the card takes the new course and makes its teacher field anew.
  const std::set<std::string> newCourse = {"deepCourse", "courseIdentifier", "courseDescription",
                                           "mentorixPickerViewModel"};
  // Takes the set by value and adds the four keys of a newer course; a key in both stays there
  // once. The unlock step names nine keys, so thirteen are expected.
  auto with = [&](std::set<std::string> keys) {
    keys.insert(newCourse.begin(), newCourse.end());
    return keys;
  };

  using Card = LVMConcreteClassCardViewModel;
  // The call gets the card, its key table, the getters by key and the steps. In a step the action
  // is followed by the keys it should announce; a further set, as in the commit step, holds keys
  // that may announce or not. The drag steps name isEditable and the edit-mode step does not, so a
  // card that announced it on entering edit mode would differ from what is written here.
  const auto figures = lvmCheckObservableKeys({
      "LVMConcreteClassCardViewModel",
      [&]() -> PFObservable& { return *card; },
      Card::observableKeys(),
      {
          {"collectionReordering", [&] { return PFValue(card->isCollectionReordering()); }},
          {"collectionEditing", [&] { return PFValue(card->isCollectionEditing()); }},
          {"modifiable", [&] { return PFValue(card->isModifiable()); }},
          {"subtitleModifiable", [&] { return PFValue(card->isSubtitleModifiable()); }},
          {"backgroundModifiable", [&] { return PFValue(card->isBackgroundModifiable()); }},
          {"mascotModifiable", [&] { return PFValue(card->isMascotModifiable()); }},
          {"mentorixsModifiable", [&] { return PFValue(card->isMentorixsModifiable()); }},
          {"activityIndicatorVisible", [&] { return PFValue(card->isActivityIndicatorVisible()); }},
          {"interactionDisabled", [&] { return PFValue(card->isInteractionDisabled()); }},
          {"beingRemoved", [&] { return PFValue(card->isBeingRemoved()); }},
          {"showsEditorSpinner", [&] { return PFValue(card->showsEditorSpinner()); }},
          {"finishedUpdating", [&] { return PFValue(card->isFinishedUpdating()); }},
          {"name", [&] { return PFValue(card->name()); }},
          {"mascot", [&] { return lvm_observableValue(card->mascot()); }},
          {"backgroundCollectionType", [&] { return PFValue(card->backgroundCollectionType()); }},
          {"subtitle", [&] { return PFValue(card->subtitle()); }},
          {"deepCourse", [&] { return lvm_observableValue(card->deepCourse()); }},
          {"location", [&] { return lvm_observableValue(card->location()); }},
          {"underlyingBackground", [&] { return lvm_observableValue(card->underlyingBackground()); }},
          {"errorAlertViewModel", [&] { return lvm_observableValue(card->errorAlertViewModel()); }},
          {"mentorixPickerViewModel", [&] { return lvm_observableValue(card->mentorixPickerViewModel()); }},
          {"loggingPrefix", [&] { return PFValue(card->loggingPrefix()); }},
          {"courseIdentifier", [&] { return lvm_observableValue(card->courseIdentifier()); }},
          {"canBeStarted", [&] { return PFValue(card->canBeStarted()); }},
          {"isEditable", [&] { return PFValue(card->isEditable()); }},
          {"showsEditButton", [&] { return PFValue(card->showsEditButton()); }},
          {"canShowInfo", [&] { return PFValue(card->canShowInfo()); }},
          {"showsDeleteButton", [&] { return PFValue(card->showsDeleteButton()); }},
          {"showsInfoButton", [&] { return PFValue(card->showsInfoButton()); }},
          {"showsSubtitle", [&] { return PFValue(card->showsSubtitle()); }},
          {"cardSubtitle", [&] { return PFValue(card->cardSubtitle()); }},
          {"courseDescription", [&] { return PFValue(card->courseDescription()); }},
          {"backgroundName", [&] { return PFValue(card->backgroundName()); }},
          {"backgroundColor", [&] { return lvm_observableValue(card->backgroundColor()); }},
          {"locationName", [&] { return PFValue(card->locationName()); }},
          {"locationIdentifier", [&] { return lvm_observableValue(card->locationIdentifier()); }},
          {"hasLocation", [&] { return PFValue(card->hasLocation()); }},
          {"showsCancelButton", [&] { return PFValue(card->showsCancelButton()); }},
          {"isTitleModifiable", [&] { return PFValue(card->isTitleModifiable()); }},
          {"hasValidTitle", [&] { return PFValue(card->hasValidTitle()); }},
          {"canCommit", [&] { return PFValue(card->canCommit()); }},
          {"isAllowedToBeDismissed", [&] { return PFValue(card->isAllowedToBeDismissed()); }},
      },
      {
          {"the list enters edit mode", {"collectionEditing", "showsEditButton"}, [&] { list->toggleEditing(); },
           {"collectionEditing", "showsEditButton", "canShowInfo", "showsDeleteButton"}},
          {"the teacher drags cards", {"collectionReordering"}, [&] { list->startReorderingClassCards(); },
           {"collectionReordering", "isEditable", "showsEditButton", "canShowInfo", "showsDeleteButton"}},
          {"the drag ends", {"collectionReordering"}, [&] { list->finishReorderingClassCards(); },
           {"collectionReordering", "isEditable", "showsEditButton", "canShowInfo", "showsDeleteButton"}},
          {"the daemon's class gets a subtitle, a description and a colour",
           {"deepCourse", "subtitle", "underlyingBackground", "subtitleModifiable"},
           [&] {
             // courseDescription is expected through with(), so the step does not name it again.
             // subtitleModifiable stays false for the rest of the daemon's changes, since they
             // start from the stored fields; the later subtitle edit goes straight to the card's
             // setter.
             daemonChangesCourse([](MXKCourse::Fields& fields) {
               fields.subtitle = "Rocks and minerals";
               fields.description = "Second year";
               fields.backgroundName = MXKCourseBackground::blueBackground()->backgroundName();
               fields.subtitleModifiable = false;
             });
           },
           with({"subtitle", "cardSubtitle", "subtitleModifiable", "showsSubtitle", "underlyingBackground",
                 "backgroundName", "backgroundColor"})},
          {"the daemon begins removing the class", {"beingRemoved", "canBeStarted"},
           [&] { daemonChangesCourse([](MXKCourse::Fields& fields) { fields.beingRemoved = true; }); },
           with({"beingRemoved", "canBeStarted", "backgroundColor", "showsEditButton", "canShowInfo",
                 "showsDeleteButton", "showsInfoButton", "subtitle", "cardSubtitle", "showsSubtitle"})},
          {"the daemon calls the removal off and locks the class", {"modifiable"},
           [&] {
             // Both fields change in one stored course, and so in one update of the card. Removal
             // alone moves ten keys and the lock alone nine, as the steps before and after show;
             // showsEditButton, canShowInfo, showsDeleteButton and showsInfoButton are in both. So
             // 10 + 9 - 4 = 15 are expected besides the four of a newer course, and the shared
             // ones must announce once, not twice. Two separate calls would lose this case.
             daemonChangesCourse([](MXKCourse::Fields& fields) {
               fields.beingRemoved = false;
               fields.modifiable = false;
             });
           },
           // The subtitle line leaves "Removing…" at once: one announcement
           // of each key however many of its sources changed.
           with({"beingRemoved", "canBeStarted", "backgroundColor", "modifiable", "isEditable", "showsEditButton",
                 "canShowInfo", "showsDeleteButton", "showsInfoButton", "showsCancelButton", "isTitleModifiable",
                 "canCommit", "subtitle", "cardSubtitle", "showsSubtitle"})},
          {"the daemon unlocks the class", {"modifiable"},
           [&] { daemonChangesCourse([](MXKCourse::Fields& fields) { fields.modifiable = true; }); },
           with({"modifiable", "isEditable", "showsEditButton", "canShowInfo", "showsDeleteButton", "showsInfoButton",
                 "showsCancelButton", "isTitleModifiable", "canCommit"})},
          {"the editor picks a location", {"location"}, [&] { card->setLocation(location); },
           {"location", "cardSubtitle", "locationName", "locationIdentifier", "hasLocation", "canCommit"}},
          {"the teacher clears the name", {"name"}, [&] { card->setName(""); },
           {"name", "hasValidTitle", "canCommit"}},
          {"the teacher edits the subtitle", {"subtitle"}, [&] { card->setSubtitle("Field trips"); },
           {"subtitle", "cardSubtitle", "showsSubtitle"}},
          {"the teacher picks a mascot", {}, [&] { card->setMascot(MXKCourseMascot::mascotWithImageName("owl")); },
           {"mascot"}},
          {"the teacher picks a colour", {"underlyingBackground"},
           [&] { card->selectBackground(MXKCourseBackground::greenBackground()); },
           {"underlyingBackground", "backgroundName", "backgroundColor"}},
          {"the editor commits and the daemon saves", {"activityIndicatorVisible"},
           [&] {
             // An earlier step cleared the name, so this edit also makes the title valid again;
             // that is why "name" and "hasValidTitle" are among the keys that have to announce. It
             // comes before pushUpdate() so that the commit carries the new name.
             card->setName("Geology II");
             card->pushUpdate();
             // The save may end after pushUpdate() has returned, so the step waits for the card to
             // say it is finished.
             ASSERT_TRUE(waitWhileNotifying([&] { return card->isFinishedUpdating(); }));
             ASSERT_TRUE(PFRunMainLoopUntilIdle());
           },
           {"finishedUpdating", "name", "hasValidTitle"},
           // The spinner and the input lock come and go; the list hands
           // the card the saved course.
           with({"activityIndicatorVisible", "interactionDisabled", "isAllowedToBeDismissed", "canCommit",
                 "location", "cardSubtitle", "locationName", "locationIdentifier", "hasLocation", "subtitle",
                 "showsSubtitle", "mascot", "underlyingBackground", "backgroundName", "backgroundColor"})},
      },
  });
  // Puts the number of keys in gtest's report; it checks nothing.
  RecordProperty("observableKeys", static_cast<int>(figures.keys));
}

// The new-class cell bound as its cell binds to it: a drag outside edit
// mode reaches it as it reaches the classes; edit mode takes it out, and it
// hears nothing of it.
TEST_F(LVMClassesObservableKeysTest, TheGhostCardsKeysFollowADragAndNotEditMode) {
  identifier = addCourse("Geology");
  list = LVMClassesViewModel::make(courses, persister, nullptr, whiteboard()->activeCourseIdentifierController(),
                                   performer);
  ASSERT_TRUE(list->hasGhostCell());
  // Taken once, while the list still has it. The steps go on watching this object after edit mode
  // has taken the cell out of the list.
  const auto ghost = list->ghostCellViewModel();
  // The drag steps come first, while the cell is in the list. The two edit-mode steps expect an
  // empty set, so "collectionEditing" must stay silent there although it is bound and has a
  // getter.
  const auto figures = lvmCheckObservableKeys({
      "LVMGhostCardViewModel",
      [&]() -> PFObservable& { return *ghost; },
      LVMGhostCardViewModel::observableKeys(),
      {
          {"collectionEditing", [&] { return PFValue(ghost->isCollectionEditing()); }},
          {"collectionReordering", [&] { return PFValue(ghost->isCollectionReordering()); }},
      },
      {
          {"the teacher drags cards", {}, [&] { list->startReorderingClassCards(); }, {"collectionReordering"}},
          {"the drag ends", {}, [&] { list->finishReorderingClassCards(); }, {"collectionReordering"}},
          {"the teacher enters edit mode", {}, [&] { list->toggleEditing(); }, {}},
          {"the teacher leaves edit mode", {}, [&] { list->toggleEditing(); }, {}},
      },
  });
  // Edit mode was entered and left again, so the cell has to be back. The steps above could not
  // tell, as they watch the cell and not the list.
  EXPECT_TRUE(list->hasGhostCell());
  RecordProperty("observableKeys", static_cast<int>(figures.keys));
}

// The "Classes" screen's own keys, bound as the screen and its toolbar bind
// to them: edit mode and the ghost card leaving with it are one change of
// the toolbar, a drag is one change of "canEditClasses", and the daemon's
// class list and refusals reach the keys computed from them.
TEST_F(LVMClassesObservableKeysTest, TheClassesListsKeysAnswerAndAnnounceOncePerChange) {
  // This class is here for the daemon to refuse its deletion in a later step. Its identifier is
  // not kept; the loop below finds its card as the one that is neither the ghost nor Geology.
  addCourse("Locked", /*modifiable=*/false);
  identifier = addCourse("Geology");
  list = LVMClassesViewModel::make(courses, persister, nullptr, whiteboard()->activeCourseIdentifierController(), performer);
  // The edit-mode steps expect "classViewModels" to change because the ghost card leaves and
  // returns, so it has to be there at the start.
  ASSERT_TRUE(list->hasGhostCell());
  std::shared_ptr<LVMConcreteClassCardViewModel> locked;
  for (const auto& each : list->classViewModels())
    if (!each->isNewClassGhostCard() && !each->courseIdentifier()->isEqual(*identifier))
      locked = std::dynamic_pointer_cast<LVMConcreteClassCardViewModel>(each);
  ASSERT_NE(locked, nullptr);

  // Edit mode takes the ghost card out (and puts it back): the card list,
  // the toolbar and the values computed from the list change together.
  const std::set<std::string> editMode = {"editing", "classViewModels", "rightItems", "canEditClasses",
                                          "noClassesLabelVisible", "shouldShowAddClassButton"};
  // The steps build on each other: the drag happens inside edit mode, and the acknowledgement
  // needs the refusal before it. "@reordering" and "@courses" are not among the keys bound here;
  // they name sources outside them. The step that adds a class leaves its first two expected sets
  // empty and lists its keys in a third, since one new class can reach them through several
  // updates.
  const auto figures = lvmCheckObservableKeys({
      "LVMClassesViewModel",
      [&]() -> PFObservable& { return *list; },
      LVMClassesViewModel::observableKeys(),
      {
          {"classViewModels", [&] { return lvm_observableValue(list->classViewModels()); }},
          {"editing", [&] { return PFValue(list->isEditing()); }},
          {"didFetch", [&] { return PFValue(list->didFetch()); }},
          {"canCreateClass", [&] { return PFValue(list->canCreateClass()); }},
          {"requireLocations", [&] { return PFValue(list->doesRequireLocations()); }},
          {"showCourseSubtitles", [&] { return PFValue(list->shouldShowCourseSubtitles()); }},
          {"visible", [&] { return PFValue(list->isVisible()); }},
          {"shouldAddNewCourse", [&] { return PFValue(list->shouldAddNewCourse()); }},
          {"creatingCourse", [&] { return PFValue(list->isCreatingCourse()); }},
          {"errorAlertViewModel", [&] { return lvm_observableValue(list->errorAlertViewModel()); }},
          {"title", [&] { return PFValue(list->title()); }},
          {"noClassesLabelText", [&] { return PFValue(list->noClassesLabelText()); }},
          {"createClassLabelText", [&] { return PFValue(list->createClassLabelText()); }},
          {"canEditClasses", [&] { return PFValue(list->canEditClasses()); }},
          {"rightItems", [&] { return lvm_observableValue(list->rightItems()); }},
          {"noClassesLabelVisible", [&] { return PFValue(list->isNoClassesLabelVisible()); }},
          {"shouldShowAddClassButton", [&] { return PFValue(list->shouldShowAddClassButton()); }},
          {"backgroundCollectionType", [&] { return PFValue(list->backgroundCollectionType()); }},
          {"locations", [&] { return lvm_observableValue(list->locations()); }},
      },
      {
          {"the teacher enters edit mode", {"editing", "classViewModels"}, [&] { list->toggleEditing(); }, editMode},
          {"the teacher drags cards", {"@reordering", "canEditClasses"}, [&] { list->startReorderingClassCards(); },
           {"canEditClasses", "rightItems"}},
          {"the drag ends", {"@reordering", "canEditClasses"}, [&] { list->finishReorderingClassCards(); },
           {"canEditClasses", "rightItems"}},
          {"the teacher leaves edit mode", {"editing", "classViewModels"}, [&] { list->toggleEditing(); }, editMode},
          {"the screen appears", {}, [&] { list->setVisible(true); }, {"visible"}},
          {"the screen goes", {}, [&] { list->setVisible(false); }, {"visible"}},
          {"the teacher asks for a new class", {}, [&] { list->setShouldAddNewCourse(true); }, {"shouldAddNewCourse"}},
          {"the editor starts creating it", {}, [&] { list->startCreatingCourse(); }, {"creatingCourse"}},
          {"the daemon refuses to delete the locked class", {},
           [&] {
             // The delete is asked of the card, but the alert appears on the list, and the
             // daemon's answer has to be waited for. The next step dereferences
             // errorAlertViewModel(), so it must follow this one with the alert still up.
             locked->deleteClass();
             ASSERT_TRUE(waitWhileNotifying([&] { return list->errorAlertViewModel() != nullptr; }));
             ASSERT_TRUE(PFRunMainLoopUntilIdle());
           },
           {"errorAlertViewModel"},
           // The daemon may send its class list again with the refusal.
           {"canEditClasses", "rightItems", "noClassesLabelVisible", "shouldShowAddClassButton"}},
          {"the teacher acknowledges the alert", {}, [&] { list->errorAlertViewModel()->acknowledge(); },
           {"errorAlertViewModel"}},
          {"the daemon adds a class", {"@courses", "classViewModels"},
           [&] {
             // The class is added while the list is bound and out of edit mode. The loop is
             // drained before the step ends, so the updates this sets off are counted here.
             addCourse("Botany");
             ASSERT_TRUE(PFRunMainLoopUntilIdle());
           },
           {},
           {},
           // One update per key the courses controller announces.
           {"classViewModels", "canEditClasses", "rightItems", "noClassesLabelVisible", "shouldShowAddClassButton"}},
      },
  });
  RecordProperty("observableKeys", static_cast<int>(figures.keys));
}
