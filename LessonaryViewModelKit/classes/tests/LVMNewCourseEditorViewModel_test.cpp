// The new-class editor, its location pickers and the class editor's colour
// row, as the "Create Class" and class-information sheets use them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/classes/cards/LVMColorPickerViewModels.h"
#include "LessonaryViewModelKit/classes/editor/LVMLocationPickerViewModels.h"
#include "LessonaryViewModelKit/classes/editor/LVMNewCourseEditorViewModel.h"
#include "LessonaryViewModelKit/classes/list/LVMClassesViewModel.h"
#include "LessonaryViewModelKit/classes/tests/LVMClassesTestSupport.h"
#include "LessonaryViewModelKit/foundation/tests/LVMObservableKeysCheck.h"
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMConcreteErrorAlertViewModel.h"
#include "MentorixKit/catalog/MXKCatalogOperationSupport.h"
#include "MentorixKit/catalog/MXKCourseBackground.h"
#include "MentorixKit/catalog/MXKCourseMascot.h"
#include "MentorixKit/catalog/MXKLocation.h"
#include "MentorixKit/client/MXKUserDefaultBackedOrderPersister.h"
#include "MentorixKit/core/primitives/MXKColor.h"

namespace {

// The call runs while the program's statics are set up, so the daemon configuration is in place
// before the first test body. The bool only gives the call a place to run from and is not read
// afterwards, hence maybe_unused.
[[maybe_unused]] const bool kNewCourseEditorDaemonConfigured = mxk_configureTestDaemon();

// Each pair is a name, then an identifier. The order given is kept, so a test can hand over an
// unsorted list and see whether the picker sorts it.
std::vector<std::shared_ptr<const MXKLocation>> lvmLocations(const std::vector<std::pair<std::string, std::string>>& named) {
  std::vector<std::shared_ptr<const MXKLocation>> locations;
  for (const auto& [name, identifier] : named) locations.push_back(std::make_shared<MXKLocation>(name, identifier));
  return locations;
}

class LVMNewCourseEditorTest : public LSAAppTest {
 protected:
  LVMNewCourseEditorTest() : LSAAppTest(Daemon::fake) {}
};

// Follows one required location through the editor: the picker lists and sorts the choices, a pick
// reaches the editor's own getters and unlocks canCommit, and a copy starts from the same values
// but goes its own way.
TEST_F(LVMNewCourseEditorTest, ARequiredLocationIsChosenFromTheSchoolsLocationsInFileBrowserOrder) {
  // The first argument is the background collection type. The three locations are given out of
  // order on purpose, and no location is chosen yet.
  auto editor = LVMNewCourseEditorViewModel::make(
      1, /*isLocationModifiable=*/true, /*showsSubtitle=*/false, /*showsSpinner=*/true,
      lvmLocations({{"room 10", "r10"}, {"Room 2", "r2"}, {"annex", "a"}}));
  // The expected order ignores case and reads digits as numbers. Plain byte order would put "Room
  // 2" before "annex", and a comparison digit by digit would put "room 10" before "Room 2".
  std::vector<std::string> names;
  for (const auto& cell : editor->locationPickerViewModel()->locationViewModels()) names.push_back(cell->locationName());
  EXPECT_EQ(names, (std::vector<std::string>{"annex", "Room 2", "room 10"}));
  EXPECT_EQ(editor->locationPickerViewModel()->title(), "Locations");
  // A cell built from the editor's location before a choice falls back to the prompt "Select". The
  // same expression after the pick below reads "Room 2", so the text depends only on the location
  // handed in.
  EXPECT_EQ(LVMConcreteLocationPickerCellViewModel(editor->location()).locationName(), "Select");

  editor->setName("Math");
  EXPECT_FALSE(editor->canCommit()) << "the school wants a location";
  // The observer is added after the name is set, so the counter sees only what the pick causes. It
  // must reach exactly 1: a pick that changes several location keys still announces canCommit
  // once.
  int canCommitChanges = 0;
  auto observation = editor->addObserver("canCommit", PFKeyValueObservingOptionNew,
                                         [&](const PFKeyValueChange&) { ++canCommitChanges; });
  editor->locationPickerViewModel()->locationViewModels()[1]->select();
  EXPECT_TRUE(editor->canCommit());
  EXPECT_EQ(canCommitChanges, 1);
  EXPECT_EQ(editor->locationName(), "Room 2");
  EXPECT_EQ(editor->locationIdentifier(), "r2");
  EXPECT_EQ(LVMConcreteLocationPickerCellViewModel(editor->location()).locationName(), "Room 2");

  // A copy has its own picker: a choice made in it changes the copy only.
  auto copy = editor->copy();
  EXPECT_EQ(copy->name(), "Math");
  EXPECT_EQ(copy->locationIdentifier(), "r2");
  EXPECT_NE(copy->locationPickerViewModel(), editor->locationPickerViewModel());
  // Index 0 is "annex" in the sorted list, although it was given last. The original must still
  // answer "r2" afterwards; a picker shared between the two, or one still reporting to the
  // original, would change it to "a".
  copy->locationPickerViewModel()->locationViewModels()[0]->select();
  EXPECT_EQ(copy->locationIdentifier(), "a");
  EXPECT_EQ(editor->locationIdentifier(), "r2");

  // The present background again changes nothing and tells nobody.
  int backgroundChanges = 0;
  auto backgrounds = editor->addObserver("background", PFKeyValueObservingOptionNew,
                                         [&](const PFKeyValueChange&) { ++backgroundChanges; });
  // The background is looked up again by the editor's own name for it, so the editor gets the
  // background it already has by way of a fresh lookup.
  editor->selectBackground(MXKCourseBackground::backgroundForName(editor->backgroundName()));
  EXPECT_EQ(backgroundChanges, 0);
}

// Checks the row's rule that a pick moves the selection instead of adding to it, first by counting
// cells, then through the one observable key of a cell.
TEST_F(LVMNewCourseEditorTest, TheColourRowSelectsOneCellAtATime) {
  auto picker = LVMConcreteColorPickerCellViewModel::make(0, MXKCourseBackground::blueBackground());
  ASSERT_FALSE(picker->backgrounds().empty());
  // The row opens with the cell of the background it was given already selected, without a call to
  // select().
  ASSERT_NE(picker->selectedCell(), nullptr);
  EXPECT_TRUE(picker->selectedCell()->background()->isEqual(*MXKCourseBackground::blueBackground()));
  auto first = picker->backgrounds().front();
  first->select();
  EXPECT_EQ(picker->selectedCell(), first);
  std::size_t selected = 0;
  // Each isSelected() adds 0 or 1, so the sum is the number of selected cells. A previous cell
  // left selected would make it 2.
  for (const auto& cell : picker->backgrounds()) selected += cell->isSelected();
  EXPECT_EQ(selected, 1u);
  first->select();
  EXPECT_EQ(picker->selectedCell(), first) << "selecting the selected cell does nothing";

  // A cell bound as the row's view binds to it: the teacher picks it, picks
  // it again, picks another.
  const auto cell = picker->backgrounds().back();
  // The first cell is still selected here, so the last one must be a different cell for the first
  // step below to be a real change. This also demands at least two backgrounds in the row.
  ASSERT_NE(cell, first);
  // The cell under observation is the last one, and the closing list of a step names the keys it
  // announces. In the third step another cell is picked, yet this one announces "selected",
  // because the row takes its selection away. Picking it twice announces nothing the second time.
  const auto figures = lvmCheckObservableKeys({
      "LVMConcreteCourseColorCollectionCellViewModel",
      [&]() -> PFObservable& { return *cell; },
      LVMConcreteCourseColorCollectionCellViewModel::observableKeys(),
      {{"selected", [&] { return PFValue(cell->isSelected()); }}},
      {
          {"the teacher picks the colour", {}, [&] { cell->select(); }, {"selected"}},
          {"the teacher picks it again", {}, [&] { cell->select(); }, {}},
          {"the teacher picks another", {}, [&] { first->select(); }, {"selected"}},
      },
  });
  EXPECT_EQ(figures.keys, 1u);

  // A background the collection does not offer selects nothing.
  auto offered = LVMConcreteColorPickerCellViewModel::make(0, nullptr);
  EXPECT_EQ(offered->selectedCell(), offered->backgrounds().front()) << "none given: the first";
  auto school = MXKCourseBackground::backgroundsForCollectionType(1);
  // Looks for a background of collection type 1 that the row above does not offer. If there are
  // several the last one found is kept, and if there is none this stays null.
  std::shared_ptr<const MXKCourseBackground> foreign;
  for (const auto& background : school) {
    bool inStandard = false;
    // The flag gathers over the whole row: one equal cell is enough to rule the background out.
    // Equality is by isEqual, not by pointer.
    for (const auto& cell : offered->backgrounds()) inStandard |= cell->background()->isEqual(*background);
    if (!inStandard) foreign = background;
  }
  // A null must not go on to make(), because null means "none given" and selects the first cell,
  // the opposite of what is checked here. With nothing foreign to try, this part is skipped.
  if (foreign) {
    auto none = LVMConcreteColorPickerCellViewModel::make(0, foreign);
    EXPECT_EQ(none->selectedCell(), nullptr);
    for (const auto& cell : none->backgrounds()) EXPECT_FALSE(cell->isSelected());
  }
}

class LVMCreateClassFailureTest : public LVMClassesAppTest {};

// Sends a name the daemon refuses, then a good one through the same editor, to show that a failure
// leaves the editor usable and does not count as finished.
TEST_F(LVMCreateClassFailureTest, ACreateTheDaemonRefusesKeepsTheSheetOpenWithTheAlert) {
  auto list = LVMClassesViewModel::make(courses, std::make_shared<MXKUserDefaultBackedOrderPersister>(), nullptr,
                                        whiteboard()->activeCourseIdentifierController(), performer);
  auto editor = list->viewModelForNewClass();
  // The name is one character over the limit, yet canCommit stays true below. The editor does not
  // check the length itself, so the refusal has to come back from the daemon.
  editor->setName(std::string(MXKMaximumTextFieldLength + 1, 'x'));
  ASSERT_TRUE(editor->canCommit());
  editor->pushUpdate();
  ASSERT_TRUE(waitWhileNotifying([&] { return editor->errorAlertViewModel() != nullptr; }));
  EXPECT_EQ(editor->errorAlertViewModel()->title(), "Failed to Create Class");
  EXPECT_FALSE(editor->isFinishedUpdating());
  // Interaction stays disabled while the alert is up, not just while the request runs.
  // Acknowledging the alert removes it and enables the editor again.
  EXPECT_TRUE(editor->isInteractionDisabled());
  editor->errorAlertViewModel()->acknowledge();
  EXPECT_EQ(editor->errorAlertViewModel(), nullptr);
  EXPECT_FALSE(editor->isInteractionDisabled());

  // Corrected and sent again: created, and the sheet closes.
  editor->setName("Geography");
  editor->pushUpdate();
  ASSERT_TRUE(waitWhileNotifying([&] { return editor->isFinishedUpdating(); }));
  // Two requests for two pushes: the refused one and the corrected one. Acknowledging the alert
  // must not send the request again by itself.
  EXPECT_EQ(performer->requestsOf<MXKCreateCourseRequest>().size(), 2u);
  // The course count gets a wait of its own, since the editor's finish does not promise that the
  // count has caught up.
  ASSERT_TRUE(waitWhileNotifying([&] { return courseCount() == 1; }));
}

// The "Create Class" sheet bound as the sheet binds to it, creating through
// the classes list and the daemon, first for a school that requires a
// location, then as this home's list makes it: each key answers its getter,
// and each edit, the location choice and both outcomes of "Create" announce
// the keys that follow them once.
class LVMNewClassSheetKeysTest : public LVMClassesAppTest {};

TEST_F(LVMNewClassSheetKeysTest, TheNewClassSheetsKeysAnswerAndAnnounceOncePerChange) {
  auto list = LVMClassesViewModel::make(courses, std::make_shared<MXKUserDefaultBackedOrderPersister>(), nullptr,
                                        whiteboard()->activeCourseIdentifierController(), performer);
  // This editor is built by hand because the list's own, made further down, has no modifiable
  // location, and the location keys need one. Only the collection type is taken from the list.
  auto editor = LVMNewCourseEditorViewModel::make(list->backgroundCollectionType(), /*isLocationModifiable=*/true,
                                                  /*showsSubtitle=*/true, /*showsSpinner=*/true,
                                                  lvmLocations({{"Room 2", "r2"}, {"annex", "a"}}));
  // Making the editor by hand leaves the delegate to be set here, so that a create goes through
  // the list. The editor gets a weak reference only; the local shared pointer keeps the list
  // alive.
  editor->setDelegate(std::weak_ptr<LVMNewCourseEditorViewModelDelegate>(list));
  using Editor = LVMNewCourseEditorViewModel;
  // The getters and the object lambda capture the editor variable by reference, so they follow it
  // when a later step puts a new editor there. The steps build on each other and must stay in
  // order: the location pick completes a form that already has a name, and the overlong name must
  // be in place before the create that is refused.
  const auto figures = lvmCheckObservableKeys({
      "LVMNewCourseEditorViewModel",
      [&]() -> PFObservable& { return *editor; },
      Editor::observableKeys(),
      {
          {"name", [&] { return PFValue(editor->name()); }},
          {"subtitle", [&] { return PFValue(editor->subtitle()); }},
          {"courseDescription", [&] { return PFValue(editor->courseDescription()); }},
          {"mascot", [&] { return lvm_observableValue(editor->mascot()); }},
          {"background", [&] { return lvm_observableValue(editor->background()); }},
          {"location", [&] { return lvm_observableValue(editor->location()); }},
          {"backgroundCollectionType", [&] { return PFValue(editor->backgroundCollectionType()); }},
          {"showsSubtitle", [&] { return PFValue(editor->showsSubtitle()); }},
          {"locationModifiable", [&] { return PFValue(editor->isLocationModifiable()); }},
          {"locationPickerViewModel", [&] { return lvm_observableValue(editor->locationPickerViewModel()); }},
          {"activityIndicatorVisible", [&] { return PFValue(editor->isActivityIndicatorVisible()); }},
          {"interactionDisabled", [&] { return PFValue(editor->isInteractionDisabled()); }},
          {"finishedUpdating", [&] { return PFValue(editor->isFinishedUpdating()); }},
          {"errorAlertViewModel", [&] { return lvm_observableValue(editor->errorAlertViewModel()); }},
          {"backgroundName", [&] { return PFValue(editor->backgroundName()); }},
          {"backgroundColor", [&] { return lvm_observableValue(editor->backgroundColor()); }},
          {"locationName", [&] { return lvm_observableValue(editor->locationName()); }},
          {"locationIdentifier", [&] { return lvm_observableValue(editor->locationIdentifier()); }},
          {"hasLocation", [&] { return PFValue(editor->hasLocation()); }},
          {"canCommit", [&] { return PFValue(editor->canCommit()); }},
          {"isSubtitleModifiable", [&] { return PFValue(editor->isSubtitleModifiable()); }},
          {"isAllowedToBeDismissed", [&] { return PFValue(editor->isAllowedToBeDismissed()); }},
      },
      {
          {"the teacher types a name", {"name"}, [&] { editor->setName("Math"); }, {"name", "canCommit"}},
          {"the teacher types a subtitle", {}, [&] { editor->setSubtitle("Algebra"); }, {"subtitle"}},
          {"the teacher types a description", {}, [&] { editor->setCourseDescription("First year"); },
           {"courseDescription"}},
          {"the teacher picks a mascot", {}, [&] { editor->setMascot(MXKCourseMascot::mascotWithImageName("owl")); },
           {"mascot"}},
          {"the teacher picks a colour", {"background"},
           [&] { editor->selectBackground(MXKCourseBackground::greenBackground()); },
           {"background", "backgroundName", "backgroundColor"}},
          {"the teacher picks the same colour again", {},
           [&] { editor->selectBackground(MXKCourseBackground::greenBackground()); }, {}},
          {"the teacher picks a location", {"location", "locationName"},
           [&] {
             // The picker sorts "annex" before "Room 2", so index 1 is the location that was given
             // first. The check stops the step before it picks the wrong row.
             ASSERT_EQ(editor->locationPickerViewModel()->locationViewModels()[1]->locationName(), "Room 2");
             editor->locationPickerViewModel()->locationViewModels()[1]->select();
           },
           {"location", "locationName", "locationIdentifier", "hasLocation", "canCommit"}},
          {"the teacher types a name the daemon will refuse", {"name"},
           [&] { editor->setName(std::string(MXKMaximumTextFieldLength + 1, 'x')); }, {"name", "canCommit"}},
          // The spinner comes and goes with the daemon's answer.
          {"the teacher creates and the daemon refuses",
           {"activityIndicatorVisible", "interactionDisabled", "errorAlertViewModel"},
           [&] {
             editor->pushUpdate();
             // The step waits for the refusal itself, so what the daemon's answer announces is
             // counted in this step and not in the next.
             ASSERT_TRUE(waitWhileNotifying([&] { return editor->errorAlertViewModel() != nullptr; }));
           },
           {"interactionDisabled", "errorAlertViewModel"}, {}, {"activityIndicatorVisible", "isAllowedToBeDismissed"}},
          {"the teacher acknowledges the alert", {}, [&] { editor->errorAlertViewModel()->acknowledge(); },
           {"errorAlertViewModel", "interactionDisabled"}},
          // This home's school has no rooms the daemon knows: the class is
          // created from a sheet without a location, as the list makes it,
          // and without the directory's spinner.
          {"the teacher closes the sheet and opens Create Class again", {},
           [&] {
             // The new editor replaces the one with the refused name and starts without a name,
             // which is why the next step types one before creating.
             editor = list->viewModelForNewClass();
             ASSERT_FALSE(editor->isLocationModifiable());
             ASSERT_FALSE(editor->shouldShowSpinner());
           },
           {}},
          {"the teacher names the class", {"name"}, [&] { editor->setName("Geography"); }, {"name", "canCommit"}},
          // The refused input stays as the sheet closes; the sheet may be
          // dismissed all along.
          {"the teacher creates and the daemon creates the class", {"finishedUpdating"},
           [&] {
             editor->pushUpdate();
             // Asked between the push and the wait, so it covers the time when the create may
             // still be under way.
             EXPECT_TRUE(editor->isAllowedToBeDismissed());
             ASSERT_TRUE(waitWhileNotifying([&] { return editor->isFinishedUpdating(); }));
           },
           {"finishedUpdating", "interactionDisabled"}},
      },
  });
  // Exactly one class exists at the end: the refused create left nothing behind.
  ASSERT_TRUE(waitWhileNotifying([&] { return courseCount() == 1; }));
  // Writes the number of checked keys into the test report. It is a record, not a check, so a new
  // key does not fail here.
  RecordProperty("observableKeys", static_cast<int>(figures.keys));
}

}  // namespace
