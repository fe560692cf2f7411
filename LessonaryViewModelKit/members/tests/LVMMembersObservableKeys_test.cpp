// The observable keys of the member grid's cells and tiles, bound as a view
// binds to them, over this process's real daemon and a class of simulated
// students on the manual clock: each key answers its getter, and each way
// its sources change (a device leaving, the grid's display mode, select
// mode, a newer member record, a tile rebound) announces it once.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/foundation/colors/LVMColors.h"
#include "LessonaryViewModelKit/foundation/tests/LVMObservableKeysCheck.h"
#include "LessonaryViewModelKit/members/grid/LVMConcreteClassMemberCollectionViewModel.h"
#include "LessonaryViewModelKit/members/grid/LVMConcreteClassMemberGridCellViewModel.h"
#include "LessonaryViewModelKit/members/grid/LVMConcreteClassMemberGridViewModel.h"
#include "LessonaryViewModelKit/members/images/LVMClassMemberImageController.h"
#include "LessonaryViewModelKit/members/images/LVMFaceholeImageCache.h"
#include "LessonaryViewModelKit/members/selection/LVMClassMemberSelectionController.h"
#include "LessonaryViewModelKit/members/tests/LVMMemberGridTestSupport.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/core/files/MXKFileManagerAdditions.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/client/MXKClassSessionController.h"
#include "MentorixKit/core/primitives/MXKColor.h"
#include "MentorixKit/core/primitives/MXKImage.h"
#include "MentorixKit/core/values/MXKDevice.h"
#include "app/testing/LSAAppTest.h"

namespace {

// The call runs while namespace-scope variables are initialised, ahead of any test body. The
// constant exists only to carry that call, hence maybe_unused.
[[maybe_unused]] const bool kMembersKeysDaemonConfigured = mxk_configureTestDaemon();

// GoogleTest builds a new fixture for each test, so the pipeline and the menu start fresh every
// time. The controller, provider and grid stay null until startClass has run; a test that needs
// only the pipeline can leave startClass out.
class LVMMembersObservableKeysTest : public LSAAppTest {
 protected:
  // Runs the class, waits for its members, then builds the provider and the grid on top of the
  // running controller. An ASSERT in here leaves only this function, not the test that called it,
  // so each caller checks HasFatalFailure before it touches the grid.
  void startClass() {
    // Two students, so that one can leave while the other stays, and so that a cell has a second
    // tile to be rebound to.
    ClassPlan plan{.folder = "members-keys", .courseName = "Chemistry", .devices = devicesOfProfiles(2)};
    plan.studentRecord = [](const std::string& identifier, std::size_t) {
      auto student = std::make_shared<MXKStudent>(identifier);
      // The given name is the part of the identifier before the first slash: "a/b" gives "a".
      // Without a slash, find returns npos and substr keeps the whole identifier.
      student->setGivenName(identifier.substr(0, identifier.find('/')));
      student->setFamilyName("Keys");
      return student;
    };
    controller = runClass(plan);
    if (HasFatalFailure()) return;
    // Both conditions matter: the provider and the grid are built from controller->course() just
    // below, and the tests pick their cells by the devices of members that are already online.
    ASSERT_TRUE(waitWhileNotifying([&] { return onlineMembers() == 2 && controller->course(); }))
        << controller->classMembers().size() << " members, " << onlineMembers() << " online";
    provider = LVMTestClassMemberProvider::make(controller, *controller, controller->course());
    grid = LVMConcreteClassMemberGridViewModel::viewModelWithStatePipelineCourseSystemMenuViewModel(
        pipeline, controller->course(), menu, false, true);
    // The cells are counted only once the main loop is idle, so that work the update has queued is
    // done by then.
    grid->updateWithClassMemberProvider(provider);
    ASSERT_TRUE(PFRunMainLoopUntilIdle());
    ASSERT_EQ(grid->classMemberCells().size(), 2u);
  }
  // Counts afresh from the controller's current members on each call, which lets the waits use it
  // as a condition that changes while they run.
  std::size_t onlineMembers() const {
    std::size_t online = 0;
    for (const auto& member : controller->classMembers()) online += member->isOnline() ? 1 : 0;
    return online;
  }
  // Finds a cell by the device of a simulated student, so the tests do not depend on the order of
  // the grid's cells. Returns null when no tile shows that device. The tests look their cells up
  // before they disconnect anyone, because the tile's device identifier may change when the device
  // goes.
  std::shared_ptr<LVMConcreteClassMemberGridCellViewModel> cellOfDevice(std::size_t index) const {
    const std::string device = students[index].device->identifier();
    for (const auto& cell : grid->classMemberCells())
      if (cell->viewModel()->deviceIdentifier() == device) return cell;
    return nullptr;
  }
  // A newer record of a member, as the controller makes one from the
  // daemon's student and device records, with a change applied.
  static MXKClassMemberRef newerRecordOf(const MXKClassMember& member, const std::function<void(MXKStudent&)>& student,
                                         const std::function<void(MXKDevice&)>& device) {
    // Always a new object, so a tile that takes it sees a different member even when both
    // callbacks do nothing. Only the identifier, the names, the pair and the device are carried
    // over. Another value set on the old record, such as beingRemoved, is not, which is why the
    // steps using this function expect beingRemoved to be announced.
    auto record = MXKClassMember::initWithStudentIdentifier(member.studentIdentifier());
    MXKStudent studentRecord(member.studentIdentifier());
    // A missing name becomes an empty string, because the setter is given a plain string here.
    studentRecord.setGivenName(member.givenName().value_or(""));
    studentRecord.setFamilyName(member.familyName().value_or(""));
    // The callback runs before the record takes the student, so the new member gets the changed
    // values in a single update.
    student(studentRecord);
    record->updateWithStudent(studentRecord);
    record->setStudentDevicePairIdentifier(member.studentDevicePairIdentifier());
    if (member.device()) {
      // The copy keeps the callback's changes away from the report the old member still holds. A
      // member without a device skips this block, and the device callback is then not called.
      auto report = std::static_pointer_cast<MXKDevice>(member.device()->copy());
      device(*report);
      record->updateWithDevice(report);
    }
    return record;
  }

  std::shared_ptr<MXKClassSessionController> controller;
  std::shared_ptr<LVMTestClassMemberProvider> provider;
  std::shared_ptr<LVMTestStatePipeline> pipeline = std::make_shared<LVMTestStatePipeline>();
  std::shared_ptr<LVMTestSystemMenu> menu = std::make_shared<LVMTestSystemMenu>();
  std::shared_ptr<LVMConcreteClassMemberGridViewModel> grid;
};

// What a device's change may also move on a tile, besides the keys a driver
// names: its status line, avatar and badges follow on later turns.
const std::set<std::string> kTileFollowsTheDevice = {
    "status",     "showsRing",   "ringColor",          "showsIconOutline", "faceholeImage",
    "faceholeAlpha", "beamcasting", "appThumbnailImages", "deviceIdentifier", "name",
    "fullName",   "phoneticName"};

}  // namespace

// Each step names the change, the source key paths it goes through, the action, the keys that must
// be announced and, where given, keys that may be announced too. The steps build on one another:
// select mode can only end after it has started, and the removal is applied to a student whose
// device has already left. Reordering them changes what each one has to announce.
TEST_F(LVMMembersObservableKeysTest, AGridCellsKeysAnswerAndAnnounceAsTheirTileAndTheGridChange) {
  startClass();
  if (HasFatalFailure()) return;
  auto cell = cellOfDevice(0);
  // Its tile is lent to the last step, which rebinds the first cell. That step expects every key
  // except "selected" and "inSelectionMode", the two that the cell sets itself instead of reading
  // them through its tile.
  auto otherCell = cellOfDevice(1);
  ASSERT_TRUE(cell && otherCell);
  // Lets queued notifications arrive before a step ends, so they are counted for the step that
  // caused them and not for the next one. The ASSERT returns from the lambda only.
  auto settle = [] { ASSERT_TRUE(PFRunMainLoopUntilIdle()); };

  using Cell = LVMConcreteClassMemberGridCellViewModel;
  const auto figures = lvmCheckObservableKeys({
      "LVMConcreteClassMemberGridCellViewModel",
      [&]() -> PFObservable& { return *cell; },
      Cell::observableKeys(),
      {
          {"selected", [&] { return PFValue(cell->isSelected()); }},
          {"inSelectionMode", [&] { return PFValue(cell->isInSelectionMode()); }},
          {"viewModel", [&] { return lvm_observableValue(cell->viewModel()); }},
          {"identifier", [&] { return lvm_observableValue(cell->identifier()); }},
          {"displayMode", [&] { return PFValue(cell->displayMode()); }},
          {"beingRemoved", [&] { return PFValue(cell->isBeingRemoved()); }},
          {"appearsOnline", [&] { return PFValue(cell->appearsOnline()); }},
          {"dropInteractionEnabled", [&] { return PFValue(cell->isDropInteractionEnabled()); }},
          {"backingClassMember", [&] { return lvm_observableValue(cell->backingClassMember()); }},
      },
      {
          {"the teacher picks the tile", {}, [&] { cell->setSelected(true); }, {"selected"}},
          {"select mode starts", {"inSelectionMode"}, [&] { cell->setInSelectionMode(true); },
           {"inSelectionMode", "dropInteractionEnabled"}},
          {"select mode ends", {"inSelectionMode"}, [&] { cell->setInSelectionMode(false); },
           {"inSelectionMode", "dropInteractionEnabled"}},
          {"the screen shows screens", {"viewModel.displayMode"},
           [&] {
             // The mode is set on the pipeline and not on the cell; the cell hears of it through
             // its tile, as the source path viewModel.displayMode says.
             pipeline->setDisplayMode(LVMClassMemberDisplayModeScreens);
             settle();
           },
           {"displayMode"}},
          // The member's pair loses its device; the grid works out the
          // selection again.
          {"the device leaves the class", {"viewModel.online", "viewModel.studentDevicePairIdentifier"},
           [&] {
             // The simulated student disconnects for real, so the change has to travel through the
             // daemon and the controller first. The wait ends when the cell shows the result, and
             // settling then delivers what is still queued.
             students[0].disconnect();
             ASSERT_TRUE(waitWhileNotifying([&] { return !cell->appearsOnline(); }));
             settle();
           },
           {"appearsOnline", "dropInteractionEnabled", "identifier"},
           {"selected"}},
          {"the student is being removed", {"viewModel.beingRemoved"},
           [&] {
             // The cell hands out its tile under a more general type. The static cast does no
             // check at run time and relies on the grid filling its cells with this concrete
             // class.
             auto tile = std::static_pointer_cast<LVMConcreteClassMemberViewModel>(cell->viewModel());
             MXKStudent record(tile->classMember()->studentIdentifier());
             record.setBeingRemoved(true);
             // The same member object is updated, so the tile keeps its classMember and only the
             // values behind it move. The record carries nothing but the identifier and the flag.
             tile->classMember()->updateWithStudent(record);
             settle();
           },
           {"beingRemoved"},
           {"appearsOnline", "dropInteractionEnabled"}},
          {"the tile takes a newer record of its member", {"viewModel.backingClassMember"},
           [&] {
             auto tile = std::static_pointer_cast<LVMConcreteClassMemberViewModel>(cell->viewModel());
             // Both callbacks are empty on purpose: replacing the member object is the change
             // under test, and backingClassMember has to be announced even though the names and
             // the device are equal.
             tile->updateWithClassMember(newerRecordOf(*tile->classMember(), [](MXKStudent&) {}, [](MXKDevice&) {}));
             settle();
           },
           {"backingClassMember", "beingRemoved", "appearsOnline", "dropInteractionEnabled"}},
          {"the cell shows another tile", {"viewModel"},
           [&] { cell->setViewModel(otherCell->viewModel()); },
           {"viewModel", "identifier", "displayMode", "beingRemoved", "appearsOnline", "dropInteractionEnabled",
            "backingClassMember"}},
      },
  });
  // Puts the number of checked keys into the test report; it has no influence on whether the test
  // passes.
  RecordProperty("observableKeys", static_cast<int>(figures.keys));
}

// A member's avatar controller bound as a group picture binds to it: its
// first avatar announces "image" and "rendered" once each; a change of the
// member that leaves the picture as it was announces nothing; a change of
// several of the member's values in one turn is drawn once, 0.1 s later.
TEST_F(LVMMembersObservableKeysTest, AMembersAvatarControllerAnnouncesEachNewPictureOnce) {
  startClass();
  if (HasFatalFailure()) return;
  auto cell = cellOfDevice(0);
  ASSERT_TRUE(cell);
  // The avatar controller is given the tile's own member object, so updates that reach the member
  // from the class also reach the controller.
  auto member = std::static_pointer_cast<LVMConcreteClassMemberViewModel>(cell->viewModel())->classMember();
  // Drawn for this controller: a picture an earlier test of this process
  // left in the avatar cache would arrive before anyone could bind to it.
  LVMFaceholeImageCache::sharedCache()->removeAllImagesFromMemory();
  // The memory cache and the folder on disk are both emptied, since a picture left in either could
  // be found again. remove_all accepts a folder that does not exist.
  std::filesystem::remove_all(mxk_faceholeImageCacheURL()->path());
  auto avatar = LVMClassMemberImageController::initWithClassMemberImageSizeShowOfflineDimmed(member, {42, 42}, true,
                                                                                            false);
  using Controller = LVMClassMemberImageController;
  const auto figures = lvmCheckObservableKeys({
      "LVMClassMemberImageController",
      [&]() -> PFObservable& { return *avatar; },
      Controller::observableKeys(),
      {
          {"image", [&] { return lvm_observableValue(avatar->image()); }},
          {"rendered", [&] { return PFValue(avatar->isRendered()); }},
      },
      {
          {"the first avatar arrives", {},
           [&] { ASSERT_TRUE(PFRunMainLoopUntil([&] { return avatar->isRendered(); })); },
           {"image", "rendered"}},
          // The student's photo shows whether the device is there or not: the
          // member's changes are drawn again, to the same picture.
          {"the device leaves the class", {},
           [&] {
             // The picture is kept to be compared by identity: the step demands the very same
             // image object afterwards, not merely one that looks alike.
             const auto before = avatar->image();
             students[0].disconnect();
             ASSERT_TRUE(waitWhileNotifying([&] { return !member->isOnline(); }));
             // Goes well past the 0.1 s after which changes are drawn. Without this the manual
             // clock would stand still, no redraw would come due, and the empty list of expected
             // keys would prove nothing.
             clock.advance(0.25);
             ASSERT_TRUE(PFRunMainLoopUntilIdle());
             ASSERT_EQ(avatar->image(), before);
           },
           {}},
          // Name, colour, monogram and photo change in one turn; the
          // monogram is drawn on the offline colour.
          {"the student's record comes renamed and without a photo", {},
           [&] {
             const auto before = avatar->image();
             // The record is built from the identifier and two names only, so it has no photo and
             // the avatar falls back to the monogram. "rendered" is not expected again, because it
             // has been true since the first avatar.
             MXKStudent renamed(member->studentIdentifier());
             renamed.setGivenName("Zed");
             renamed.setFamilyName("Keys");
             member->updateWithStudent(renamed);
             // The loop runs dry while the clock stands still, so the old picture must still be
             // there: the redraw waits for time to pass and not just for another turn of the loop.
             ASSERT_TRUE(PFRunMainLoopUntilIdle());
             ASSERT_EQ(avatar->image(), before) << "drawn only 0.1 s after the last change";
             clock.advance(0.1);
             // Advancing the clock makes the redraw due, but the new picture may need further
             // turns of the loop, so this waits for the image itself to change.
             ASSERT_TRUE(PFRunMainLoopUntil([&] { return avatar->image() != before; }));
             // Checks what the picture was drawn from and not its pixels: "Zed" and "Keys" give
             // "ZK", and the colour is the disabled one because the device left in the step
             // before.
             const auto drawn = avatar->faceholePropertiesWithImage(nullptr);
             ASSERT_EQ(drawn->monogram(), "ZK");
             ASSERT_TRUE(LVMColorsAreEqual(drawn->color(), LVMColors::disabledAvatarColor()));
           },
           {"image"}},
      },
  });
  RecordProperty("observableKeys", static_cast<int>(figures.keys));
}

// Takes one tile through changes of the member it holds and, in the last step, through a change of
// the member object itself. As in the cell test, the steps share one tile and each starts where
// the one before it stopped.
TEST_F(LVMMembersObservableKeysTest, ATilesKeysFollowItsMemberRecordAndItsRebinding) {
  startClass();
  if (HasFatalFailure()) return;
  auto tile = std::static_pointer_cast<LVMConcreteClassMemberViewModel>(cellOfDevice(0)->viewModel());
  auto settle = [] { ASSERT_TRUE(PFRunMainLoopUntilIdle()); };
  using Tile = LVMConcreteClassMemberViewModel;
  // Allowed beside the expected keys in each step that changes the member, because the tile works
  // these values out later and not all of them move every time.
  std::set<std::string> followsTheDevice = kTileFollowsTheDevice;

  const auto figures = lvmCheckObservableKeys({
      "LVMConcreteClassMemberViewModel",
      [&]() -> PFObservable& { return *tile; },
      Tile::observableKeys(),
      {
          {"classMember", [&] { return lvm_observableValue(tile->classMember()); }},
          {"studentDevicePairIdentifier", [&] { return lvm_observableValue(tile->studentDevicePairIdentifier()); }},
          {"lastNondegenerateStudentDevicePair",
           [&] { return lvm_observableValue(tile->lastNondegenerateStudentDevicePair()); }},
          {"deviceIdentifier", [&] { return lvm_observableValue(tile->deviceIdentifier()); }},
          {"name", [&] { return PFValue(tile->name()); }},
          {"fullName", [&] { return lvm_observableValue(tile->fullName()); }},
          {"phoneticName", [&] { return lvm_observableValue(tile->phoneticName()); }},
          {"status", [&] { return lvm_observableValue(tile->status()); }},
          {"showsRing", [&] { return PFValue(tile->showsRing()); }},
          {"ringColor", [&] { return lvm_observableValue(tile->ringColor()); }},
          {"showsIconOutline", [&] { return PFValue(tile->showsIconOutline()); }},
          {"faceholeImage", [&] { return tile->valueForKey("faceholeImage"); }},
          {"faceholeAlpha", [&] { return PFValue(tile->faceholeAlpha()); }},
          {"displayMode", [&] { return PFValue(tile->displayMode()); }},
          {"beamcasting", [&] { return PFValue(tile->isBeamcasting()); }},
          {"appThumbnailImages", [&] { return lvm_observableValue(tile->appThumbnailImages()); }},
          {"alwaysShowsFullName", [&] { return PFValue(tile->alwaysShowsFullName()); }},
          {"backingClassMember", [&] { return lvm_observableValue(tile->backingClassMember()); }},
          {"beingRemoved", [&] { return PFValue(tile->isBeingRemoved()); }},
          {"online", [&] { return PFValue(tile->isOnline()); }},
          {"remote", [&] { return PFValue(tile->isRemote()); }},
          {"studentIdentifier", [&] { return PFValue(tile->studentIdentifier()); }},
          {"removable", [&] { return PFValue(tile->isRemovable()); }},
          {"validDropDestination", [&] { return PFValue(tile->isValidDropDestination()); }},
      },
      {
          {"the screen shows screens", {}, [&] { pipeline->setDisplayMode(LVMClassMemberDisplayModeScreens); },
           {"displayMode"}},
          {"the teacher wants full names", {}, [&] { tile->setAlwaysShowsFullName(true); },
           {"alwaysShowsFullName"}, {"name"}},
          {"the device joins through the relay", {"classMember.remote"},
           [&] {
             // The report is copied before the transport type is changed, so the member compares a
             // new report with the untouched one it holds. Editing its own report in place would
             // leave no difference to find.
             auto report = std::static_pointer_cast<MXKDevice>(tile->classMember()->device()->copy());
             report->setTransportType(MXKDeviceTransportTypeRelay);
             tile->classMember()->updateWithDevice(report);
             settle();
           },
           {"remote"}, followsTheDevice},
          // The member's pair loses its device.
          {"the device leaves the class", {"classMember.online", "studentDevicePairIdentifier"},
           [&] {
             // The disconnect takes the device out of the pair, so the pair and the keys read from
             // it are expected together with "online". studentIdentifier is among them, though the
             // student stays the same.
             students[0].disconnect();
             ASSERT_TRUE(waitWhileNotifying([&] { return !tile->isOnline(); }));
             settle();
           },
           {"online", "validDropDestination", "studentDevicePairIdentifier", "studentIdentifier"}, followsTheDevice},
          {"the student is being removed", {"classMember.beingRemoved"},
           [&] {
             // Updates the member the tile already holds, which is why classMember itself is not
             // among the expected keys here but is in the next step.
             MXKStudent record(tile->classMember()->studentIdentifier());
             record.setBeingRemoved(true);
             tile->classMember()->updateWithStudent(record);
             settle();
           },
           {"beingRemoved"}, followsTheDevice},
          {"a newer record of the member", {"classMember"},
           [&] {
             // Unlike the step before, this hands the tile another member object, so the keys read
             // from the member are expected as a group.
             tile->updateWithClassMember(newerRecordOf(*tile->classMember(), [](MXKStudent&) {}, [](MXKDevice&) {}));
             settle();
           },
           {"classMember", "backingClassMember", "beingRemoved", "online", "remote", "validDropDestination"},
           [&] {
             // Called on the spot while the list of steps is being built, to pass a copy of the
             // set with one more key and leave the set used by the earlier steps as it is.
             auto more = followsTheDevice;
             more.insert("lastNondegenerateStudentDevicePair");
             return more;
           }()},
      },
  });
  RecordProperty("observableKeys", static_cast<int>(figures.keys));
}

// Checks that the grid passes on its selection controller's values: first when a controller is
// attached, then when the class changes under it. Most of the getters are made in a loop, since
// these keys have the same name on both objects.
TEST_F(LVMMembersObservableKeysTest, TheGridsSelectionValuesAreItsSelectionControllersAndFollowIt) {
  startClass();
  if (HasFatalFailure()) return;
  using Grid = LVMConcreteClassMemberGridViewModel;
  // Made here but attached only in the first step, so that attaching it is itself a change the
  // grid has to announce.
  auto selection = LVMClassMemberSelectionController::initWithSessionControllerObservesSelection(controller);
  auto settle = [] { ASSERT_TRUE(PFRunMainLoopUntilIdle()); };

  // The twenty values, each the controller's value of the same name.
  std::vector<LVMKeyGetter> getters = {
      {"selecting", [&] { return PFValue(grid->isSelecting()); }},
      {"selectionFooterVisible", [&] { return PFValue(grid->isSelectionFooterVisible()); }},
      {"selectionFooterTitle", [&] { return PFValue(grid->selectionFooterTitle()); }},
      {"classMemberCount", [&] { return PFValue(grid->classMemberCount()); }},
      {"classMemberCells", [&] { return lvm_observableValue(grid->classMemberCells()); }},
      {"displayMode", [&] { return PFValue(grid->displayMode()); }},
      {"railHidden", [&] { return PFValue(grid->isRailHidden()); }},
      {"frozen", [&] { return PFValue(grid->isFrozen()); }},
      {"selectedClassMembers", [&] { return lvm_observableValue(grid->selectedClassMembers()); }},
      {"screenshotPollInterval", [&] { return PFValue(grid->screenshotPollInterval()); }},
      {"selectionController", [&] { return lvm_observableValue(grid->selectionController()); }},
  };
  // One list of keys fills both: the plain names for the announcements and the prefixed paths for
  // the sources. "selectionCanBeamcast", for example, also becomes
  // "selectionController.selectionCanBeamcast".
  std::set<std::string> selectionValues;
  std::vector<std::string> selectionSources;
  for (const char* key :
       {"selectionContainsActiveMembers", "selectionContainsLockedMembers", "selectionContainsUnlockedMembers",
        "selectionContainsAppLockedMembers", "selectionContainsVorelID", "selectionContainsBeamcastingMember",
        "selectionContainsLocalMember", "selectionCanBeamcast", "selectionCanHideApps", "selectionCanOpenApp",
        "selectionCanLogOut", "selectionCanConnectRemotely", "selectionCanDisconnect", "selectionAssignmentState",
        "hasSeenMultiUserDevices", "hasDeviceGroups", "screenObservationAllowed", "countOfSelectedLoggedInMembers",
        "countOfSelectedAssignableMembers", "countOfSelectedMembersAbleToBeUnassigned"}) {
    // The getter below keeps its own string copy of the key. The loop variable is gone by the time
    // the getters run, so capturing it by reference would leave them reading a dead pointer.
    selectionValues.insert(key);
    selectionSources.push_back(std::string("selectionController.") + key);
    // What the grid answers is what its controller answers.
    getters.push_back({key, [&, key = std::string(key)] {
                         // The controller is looked up on each call, so the same getter works
                         // before and after the attachment. With none attached, the grid's own
                         // value is used.
                         return grid->selectionController() ? grid->selectionController()->valueForKey(key)
                                                            : grid->valueForKey(key);
                       }});
  }
  // Working out the selection again may move the grid's own values.
  const std::set<std::string> gridValues = {"selectedClassMembers", "selectionFooterTitle", "classMemberCount",
                                            "classMemberCells"};
  // The grid's four values and the selection's twenty, 24 keys in all, since a member leaving can
  // move either group.
  auto alsoSelection = gridValues;
  alsoSelection.insert(selectionValues.begin(), selectionValues.end());

  const auto figures = lvmCheckObservableKeys({
      "LVMConcreteClassMemberGridViewModel",
      [&]() -> PFObservable& { return *grid; },
      Grid::observableKeys(),
      getters,
      {
          {"the screen attaches its selection controller", selectionSources,
           [&] {
             // Settling lets the controller's first pass over the members finish inside this step,
             // so its announcements do not spill into the next one.
             grid->setSelectionController(selection);
             settle();
           },
           // The new controller's values, then its first working out of
           // the grid's members: the counts and the assignment state are
           // announced at each.
           {"selectionController"}, gridValues, selectionValues},
          {"a device leaves the class", selectionSources,
           [&] {
             students[0].disconnect();
             // Either sign of the departure ends the wait. With two students in the class, one
             // leaving brings onlineMembers() down to 1, which is enough even if the selection
             // still has an active member.
             ASSERT_TRUE(waitWhileNotifying([&] { return !selection->selectionContainsActiveMembers() || onlineMembers() < 2; }));
             settle();
           },
           {}, alsoSelection},
      },
  });
  RecordProperty("observableKeys", static_cast<int>(figures.keys));
  // Whatever the controller announced, the grid now answers as it does.
  for (const auto& key : selectionValues) EXPECT_EQ(grid->valueForKey(key), selection->valueForKey(key)) << key;
}

// Needs no class: the collection reads its three values from the screen's pipeline, so the
// fixture's pipeline and the manual clock are enough.
TEST_F(LVMMembersObservableKeysTest, TheCollectionsValuesFollowTheScreensPipeline) {
  // Cleared before the collection is made, so that the first step is a real change from false to
  // true.
  pipeline->setHasLoadedInitialState(false);
  auto collection = std::make_shared<LVMConcreteClassMemberCollectionViewModel>(pipeline);
  auto zoomed = std::make_shared<MXKZoomableCollectionViewState>(PFValue(200), PFValue());
  using Collection = LVMConcreteClassMemberCollectionViewModel;
  lvmCheckObservableKeys({
      "LVMConcreteClassMemberCollectionViewModel",
      [&]() -> PFObservable& { return *collection; },
      Collection::observableKeys(),
      {
          {"displayMode", [&] { return PFValue(collection->displayMode()); }},
          {"hasLoadedSavedState", [&] { return PFValue(collection->hasLoadedSavedState()); }},
          {"zoomState", [&] { return lvm_observableValue(collection->zoomState()); }},
      },
      {
          {"the stored state is applied", {"statePipeline.hasLoadedInitialState"},
           [&] { pipeline->setHasLoadedInitialState(true); }, {"hasLoadedSavedState"}},
          {"the screen shows screens", {"statePipeline.displayMode"},
           [&] { pipeline->setDisplayMode(LVMClassMemberDisplayModeScreens); }, {"displayMode"}},
          // Written to the pipeline once the pinch settles.
          {"the teacher zooms", {"statePipeline.zoomState"},
           [&] {
             collection->setZoomState(zoomed);
             // The setter only schedules the write, so the getter still answers with the
             // pipeline's state. The states are compared as pointers.
             EXPECT_NE(collection->zoomState(), zoomed) << "the old state until the write";
             // Uses the class's own delay, so the test still fits when that constant changes.
             // Running the loop afterwards performs the write, and the pipeline's change is what
             // announces zoomState.
             clock.advance(Collection::kPersistZoomStateDelay);
             ASSERT_TRUE(PFRunMainLoopUntilIdle());
           },
           {"zoomState"}},
      },
  });
}
