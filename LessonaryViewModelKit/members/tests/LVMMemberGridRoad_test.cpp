// The member grid as the class-session screen uses it, over this process's
// real daemon and a class of simulated students on the manual clock: tiles
// that follow their devices through the class session controller, one
// status recomputation per turn in which a member's status keys changed,
// a student on two devices picked as one, and zoom states written once per
// burst.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/foundation/uikit/toolbar/LVMNavigationToolbarButtonItemViewModel.h"
#include "LessonaryViewModelKit/members/grid/LVMConcreteClassMemberCollectionViewModel.h"
#include "LessonaryViewModelKit/members/screens/LVMScreenshotSessionKeepAlive.h"
#include "LessonaryViewModelKit/members/grid/LVMConcreteClassMemberGridViewModel.h"
#include "LessonaryViewModelKit/members/selection/LVMClassMemberSelectionController.h"
#include "LessonaryViewModelKit/members/tests/LVMMemberGridTestSupport.h"
#include "MentorixKit/classsession/MXKAuthorizingClientTracker.h"
#include "MentorixKit/classsession/MXKAuthorizingStudentIdentifier.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKTeacherCreatedGroup.h"
#include "MentorixKit/client/MXKClassSessionController.h"
#include "MentorixKit/client/MXKSmartStudentGroup.h"
#include "app/testing/LSAAppTest.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/lessonarykit/requests/LSKSetBeamcastRouteRequest.h"
#include "platform/lessonarykit/requests/LSKStartAppLockRequest.h"

namespace {

// Runs a class of six simulated devices through the grid, the selection controller and the tiles,
// and checks what they show after each step. A test calls startClass first, which builds the
// session and then the objects that read from it; after that, a device index from 0 to 5 names the
// same device throughout. Changes travel from the device through the session's members to the
// tiles and the selection, partly on later turns of the main run loop. That is why the tests wait
// or drain the loop before reading state that settles late. The constant here runs the daemon
// configuration during static initialization, ahead of the tests.
[[maybe_unused]] const bool kMemberGridRoadDaemonConfigured = mxk_configureTestDaemon();

// The status keys of a member, as its view model's coalescer watches them.
const char* const kStatusKeys[] = {"openApplications", "online",    "beamcasting", "lockState",    "screenState",
                                   "loginState",       "appLocked", "lowBattery",  "authorizing", "beingRemoved"};

// Counts the turns of the main run loop in which any status key of a member
// changed: the first change of a turn counts, and a block queued behind it
// closes the turn.
class StatusTurnCounter {
 public:
  // The observers capture this, so the counter has to stay where it was constructed: a copy or a
  // move would leave them counting in the old object. One observer is registered per key, and they
  // share a single flag and a single count.
  explicit StatusTurnCounter(const MXKClassMemberRef& member) {
    for (const char* key : kStatusKeys)
      tokens_.push_back(member->addObserver(key, PFKeyValueObservingOptionNew | PFKeyValueObservingOptionOld,
                                            [this](const PFKeyValueChange& change) {
                                              // A notification that carries equal old and new
                                              // values is no change and opens no turn. One that
                                              // lacks either value can't be compared, so it
                                              // counts.
                                              if (change.oldValue && change.newValue && *change.oldValue == *change.newValue) return;
                                              // If lockState and screenState both change in one
                                              // turn, the first sets the flag and the second
                                              // returns here, so the count rises by 1 and not by
                                              // 2.
                                              if (*open_) return;
                                              *open_ = true;
                                              ++turns;
                                              // The block holds the flag itself and not the
                                              // counter. The counters below live in short scopes,
                                              // and a block still queued when such a scope ends
                                              // must not touch a destroyed object.
                                              PFRunLoop::main().performBlock([open = open_] { *open = false; });
                                            }));
  }
  int turns = 0;

 private:
  // Declared ahead of tokens_, so at destruction the observation tokens go first while the flag
  // their callbacks read still exists.
  std::shared_ptr<bool> open_ = std::make_shared<bool>(false);
  std::vector<PFCancelableRef> tokens_;
};

// Holds one running class and the view models on top of it. The lookups go by device index and
// search the session's current members on each call, so they stay right when a member leaves or is
// replaced.
class LVMMemberGridRoadTest : public LSAAppTest {
 protected:
  // Sets up the devices, runs the class, waits for it to fill, then wires the grid and the
  // selection to it. A fatal assertion in a helper returns from that helper alone, so a caller
  // must check HasFatalFailure afterwards or it goes on with null pointers.
  void startClass() {
    auto devices = devicesOfProfiles(6);
    // The third device casts; its battery is low, and its screen route asks no code.
    devices[2].configuration.profile.batteryLevel = 0.05;
    devices[2].configuration.profile.beamcastRoutes = {{"room-tv-screen", "Room TV", ""}};
    // The sixth device is the fifth student's second one.
    auto& second = devices[5].configuration.profile;
    const auto& first = devices[4].configuration.profile;
    // The identity fields are copied one by one, so the sixth device keeps its own battery, routes
    // and other settings. The class then has six members but five students.
    second.userBaseIdentifier = first.userBaseIdentifier;
    second.userDisplayName = first.userDisplayName;
    second.userGivenName = first.userGivenName;
    second.userFamilyName = first.userFamilyName;
    second.userVorelID = first.userVorelID;
    ClassPlan plan{.folder = "grid-road", .courseName = "Physics", .devices = devices};
    plan.studentRecord = [](const std::string& identifier, std::size_t) {
      auto student = std::make_shared<MXKStudent>(identifier);
      // The given name is the part of the identifier ahead of the first slash: "ana/2" gives
      // "ana". Without a slash, find returns npos and substr keeps the whole identifier. As the
      // family name is the same for everyone, the given names decide the order of the tiles.
      const std::string base = identifier.substr(0, identifier.find('/'));
      student->setGivenName(base);
      student->setFamilyName("Grid");
      student->setVorelID(base + "@school.example");
      return student;
    };
    controller = runClass(plan);
    if (HasFatalFailure()) return;
    // Both conditions matter: the provider and the grid built below take the course, which may
    // arrive at another moment than the members.
    ASSERT_TRUE(waitWhileNotifying([&] { return onlineMembers() == 6 && controller->course(); }))
        << controller->classMembers().size() << " members, " << onlineMembers() << " online";
    provider = LVMTestClassMemberProvider::make(controller, *controller, controller->course());
    grid = LVMConcreteClassMemberGridViewModel::viewModelWithStatePipelineCourseSystemMenuViewModel(
        pipeline, controller->course(), menu, false, true);
    selection = LVMClassMemberSelectionController::initWithSessionControllerObservesSelection(controller);
    grid->setSelectionController(selection);
    grid->updateWithClassMemberProvider(provider);
  }
  // Counts members, not students, so the student on two devices adds 2 and a full class gives 6.
  std::size_t onlineMembers() const {
    std::size_t online = 0;
    for (const auto& member : controller->classMembers()) online += member->isOnline() ? 1 : 0;
    return online;
  }
  // Matches on the device identifier because a student identifier would fit two members, devices 4
  // and 5. Gives null when the device has no member at the moment, which callers that disconnect a
  // device have to allow for.
  MXKClassMemberRef memberOfDevice(std::size_t index) const {
    const std::string device = students[index].device->identifier();
    for (const auto& member : controller->classMembers())
      if (member->deviceIdentifier() == device) return member;
    return nullptr;
  }
  // Asks the provider that the grid was given, and passes on the null of memberOfDevice instead of
  // dereferencing it.
  std::shared_ptr<LVMConcreteClassMemberViewModel> tileOfDevice(std::size_t index) const {
    auto member = memberOfDevice(index);
    return member ? provider->viewModelOfMember(*member) : nullptr;
  }
  // Queues the operation in the background and keeps the main loop turning until it finishes, then
  // requires that it ended without an error. A finished request doesn't mean the member has caught
  // up, so callers wait for the member or tile state afterwards, and check HasFatalFailure before
  // that.
  void perform(const std::shared_ptr<KXTTaskRequest>& request, const MXKClassMember& member) {
    auto operation = controller->operationToPerformRequestOnClassMember(request, member);
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
    ASSERT_TRUE(waitWhileNotifying([&] { return operation->isFinished(); }));
    ASSERT_EQ(operation->error(), nullptr) << PFVerboseDescription(operation->error());
  }

  // These stay null until startClass fills them, except for the pipeline and the menu, which exist
  // from construction because the grid takes them as arguments.
  std::shared_ptr<MXKClassSessionController> controller;
  std::shared_ptr<LVMTestClassMemberProvider> provider;
  std::shared_ptr<LVMTestStatePipeline> pipeline = std::make_shared<LVMTestStatePipeline>();
  std::shared_ptr<LVMTestSystemMenu> menu = std::make_shared<LVMTestSystemMenu>();
  std::shared_ptr<LVMConcreteClassMemberGridViewModel> grid;
  std::shared_ptr<LVMClassMemberSelectionController> selection;
};

}  // namespace

// Takes one device at a time through offline, return, casting and app lock. Where recomputations
// are compared, the block has its own counter, so turns from an earlier step don't leak into the
// next one.
TEST_F(LVMMemberGridRoadTest, SixTilesFollowTheirDevicesWithOneRecomputationPerTurn) {
  startClass();
  if (HasFatalFailure()) return;
  ASSERT_EQ(grid->classMemberCells().size(), 6u);
  EXPECT_EQ(grid->classMemberCount(), 6u);
  std::vector<std::string> names;
  for (const auto& cell : grid->classMemberCells()) names.push_back(cell->viewModel()->fullName().value_or(""));
  // is_sorted accepts equal neighbours, so the two tiles of one student may carry the same name.
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << "cells follow the full names";
  // Outside select mode the whole class is the selection the toolbar acts on.
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(selection->selectedClassMembers().size(), 6u);
  EXPECT_TRUE(grid->selectionContainsActiveMembers());
  // Settles the low-battery text before the steps begin; the casting step later relies on this
  // tile having a status to override.
  ASSERT_TRUE(waitWhileNotifying([&] { return tileOfDevice(2)->status()->text() == "Low Battery"; }));

  // Offline.
  {
    auto tile = tileOfDevice(0);
    auto member = memberOfDevice(0);
    // The counter and the starting count are taken back to back, before the disconnect and with no
    // loop turn between them, so both measure the same stretch of time. The tile and member
    // references are held here because the device is about to leave.
    StatusTurnCounter turns(member);
    const auto before = tile->statusRecomputationCount();
    students[0].disconnect();
    ASSERT_TRUE(waitWhileNotifying([&] { return tile->status()->text() == "Offline"; }));
    // The wait above ends as soon as the text matches. Draining the loop lets changes still queued
    // reach both the tile and the counter before the two are compared.
    ASSERT_TRUE(PFRunMainLoopUntilIdle());
    // A difference is compared because the tile already recomputed while the class started. Going
    // from 3 to 5 recomputations, for instance, requires exactly 2 counted turns: more would mean
    // repeated work, fewer a missed change.
    EXPECT_EQ(tile->statusRecomputationCount() - before, static_cast<std::uint64_t>(turns.turns));
    EXPECT_FALSE(tile->showsRing());
    EXPECT_TRUE(tile->appThumbnailImages().empty());
    EXPECT_EQ(tile->faceholeAlpha(), 0.5);
  }

  // Back, authorizing first: the student's stand-in shows "Authorizing…"
  // until the device itself is in the class again.
  {
    // The tracker of untrusted connections tells the hub a student began.
    MXKAuthorizingClientTracker tracker(10);
    auto authorizing = std::make_shared<MXKAuthorizingStudentIdentifier>(students[0].studentIdentifier, "");
    hub()->authorizingClientTrackerClientDidBeginAuthorizing(tracker, authorizing);
    auto authorizingTile = [&]() -> std::shared_ptr<LVMConcreteClassMemberViewModel> {
      for (const auto& member : controller->classMembers())
        if (member->isAuthorizing()) return provider->viewModelOfMember(*member);
      return nullptr;
    };
    ASSERT_TRUE(waitWhileNotifying([&] { return authorizingTile() && authorizingTile()->status()->text() == "Authorizing…"; }));
    EXPECT_EQ(authorizingTile()->studentIdentifier(), students[0].studentIdentifier);
    auto address = mxk_localClassAddress(*hub());
    ASSERT_TRUE(address);
    students[0].join(*hub(), *address);
    ASSERT_TRUE(waitWhileNotifying([&] { return tileOfDevice(0) && tileOfDevice(0)->isOnline(); }));
    // Authorized: the tracker lets the stand-in go.
    hub()->authorizingClientTrackerClientDidGiveUpAuthorizing(tracker, authorizing);
    ASSERT_TRUE(waitWhileNotifying([&] {
      auto tile = tileOfDevice(0);
      return tile && tile->isOnline() && tile->status()->text().empty() && !authorizingTile();
    })) << (tileOfDevice(0) ? tileOfDevice(0)->status()->text() : "no tile") << "; authorizing: "
        << (authorizingTile() != nullptr) << "; authorizing devices " << hub()->authorizingDevices().size();
    EXPECT_EQ(grid->classMemberCells().size(), 6u);
  }

  // Casting with a low battery: the casting line wins, with its ring.
  {
    auto tile = tileOfDevice(2);
    StatusTurnCounter turns(memberOfDevice(2));
    const auto before = tile->statusRecomputationCount();
    auto cast = std::make_shared<LSKSetBeamcastRouteRequest>();
    // Names the route that startClass put into this device's profile.
    cast->setRouteUID(std::string("room-tv-screen"));
    perform(cast, *memberOfDevice(2));
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitWhileNotifying([&] { return tile->status()->text() == "Beamcast"; }));
    ASSERT_TRUE(PFRunMainLoopUntilIdle());
    // The battery is still low while the text says "Beamcast", so the casting line won by
    // precedence and not because the battery state had changed.
    EXPECT_TRUE(memberOfDevice(2)->hasLowBattery());
    EXPECT_TRUE(tile->showsRing());
    EXPECT_NE(tile->ringColor(), nullptr);
    EXPECT_NE(tile->status()->icon(), nullptr);
    EXPECT_TRUE(tile->isBeamcasting());
    EXPECT_EQ(tile->statusRecomputationCount() - before, static_cast<std::uint64_t>(turns.turns));
  }

  // Locked into an app with three apps open: the apps, most recent first,
  // with the app-lock icon and their three icons.
  {
    auto& device = *students[1].device;
    auto tile = tileOfDevice(1);
    StatusTurnCounter turns(memberOfDevice(1));
    const auto before = tile->statusRecomputationCount();
    ASSERT_TRUE(device.state().userOpensApp("com.vorel.mobilebrovia"));
    ASSERT_TRUE(device.state().userOpensApp("com.vorel.notes"));
    ASSERT_TRUE(device.state().userOpensApp("com.vorel.keynote"));
    auto lock = std::make_shared<LSKStartAppLockRequest>();
    // The lock goes to the app opened last, so it agrees with the order in which the three were
    // opened.
    lock->setBundleIdentifier(std::string("com.vorel.keynote"));
    perform(lock, *memberOfDevice(1));
    if (HasFatalFailure()) return;
    // The lock, the list of apps and the icon may arrive on separate turns; the text is read once
    // the three are there.
    ASSERT_TRUE(waitWhileNotifying([&] {
      return memberOfDevice(1)->isAppLocked() && memberOfDevice(1)->openApplications().size() == 3 &&
             tile->status()->icon() != nullptr;
    }));
    ASSERT_TRUE(PFRunMainLoopUntilIdle());
    std::vector<std::string> names;
    for (const auto& app : memberOfDevice(1)->openApplications()) names.push_back(app->name());
    ASSERT_EQ(names.size(), 3u);
    // The member's list runs opposite to the tile's line: index 2, the latest app, leads the text
    // and index 0 ends it.
    EXPECT_EQ(tile->status()->text(), names[2] + " + " + names[1] + " + " + names[0]);
    EXPECT_EQ(tile->status()->lineBreakMode(), LVMLineBreakByCharWrapping);
    EXPECT_EQ(tile->appThumbnailImages().size(), memberOfDevice(1)->topFourOpenApplications().size());
    EXPECT_FALSE(tile->showsRing());
    EXPECT_EQ(tile->statusRecomputationCount() - before, static_cast<std::uint64_t>(turns.turns));
    // Nothing was picked by hand. The flag is set because the whole class is the selection outside
    // select mode, and device 1 belongs to it.
    EXPECT_TRUE(grid->selectionContainsAppLockedMembers());
  }
}

// Follows one round of select mode from start to confirmation, then switches to screens and zooms.
// The cells are toggled directly, and the grid, the footer, the menu and the selection controller
// must agree afterwards.
TEST_F(LVMMemberGridRoadTest, AStudentOnTwoDevicesIsPickedAsOneAndZoomWritesAreDebounced) {
  startClass();
  if (HasFatalFailure()) return;
  const std::string twoDevices = students[4].studentIdentifier;
  // A precondition for the picks below: without a shared identifier, toggling one cell would have
  // no second device to take along.
  ASSERT_EQ(students[5].studentIdentifier, twoDevices);

  bool confirmed = false;
  std::size_t pickedAtCompletion = 0;
  // The completion reads the grid while it is being called, which shows whether the picks are
  // still in place at that moment. It writes to locals of this test by reference, so it has to run
  // before the test returns; confirmSelection below sees to that.
  grid->startSelectingWithPreselectedMembersIsCancelableCompletion({}, true, [&](bool ok) {
    confirmed = ok;
    pickedAtCompletion = grid->selectedClassMembers().size();
  });
  EXPECT_TRUE(grid->isSelectionFooterVisible());
  EXPECT_EQ(grid->selectionFooterTitle(), "Select Students");
  EXPECT_TRUE(grid->isRailHidden());
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  // Entering select mode with nothing preselected replaces the whole-class selection, so six
  // members become none.
  EXPECT_TRUE(selection->selectedClassMembers().empty());
  EXPECT_EQ(grid->selectionAssignmentState(), 2u);

  // The toolbar's items and the menu bar's "Select None".
  EXPECT_EQ(grid->selectAllItem()->identifier(), "com.vorel.lessonary.class-member-grid.select-all");
  EXPECT_EQ(grid->selectAllItem()->title(), "Select All");
  EXPECT_TRUE(grid->selectAllItem()->isEnabled());
  grid->selectAllItem()->select();
  // Read without draining the loop: the picks reach both the grid and the selection controller
  // within the call.
  EXPECT_EQ(grid->selectedClassMembers().size(), 6u);
  EXPECT_EQ(selection->selectedClassMembers().size(), 6u);
  EXPECT_EQ(grid->targetForSystemMenuAction(LVMSystemMenuAction::selectNone), grid);
  EXPECT_EQ(grid->targetForSystemMenuAction(LVMSystemMenuAction::zoomIn), nullptr) << "no zoom with student images";
  grid->selectNoneItem()->select();
  EXPECT_TRUE(grid->selectedClassMembers().empty());
  EXPECT_GT(menu->rebuilds, 0);

  // Looks the cell up through the member behind it on each call, and gives a null reference when
  // there is no such cell.
  auto cellOf = [&](std::size_t device) {
    for (const auto& cell : grid->classMemberCells())
      if (cell->backingClassMember() == memberOfDevice(device)) return cell;
    return LVMConcreteClassMemberGridViewModel::CellRef();
  };
  ASSERT_NE(cellOf(4), nullptr);
  cellOf(4)->toggleSelection();
  EXPECT_TRUE(cellOf(4)->isSelected());
  EXPECT_TRUE(cellOf(5)->isSelected()) << "the student's other device goes with it";
  EXPECT_FALSE(cellOf(3)->isSelected());
  // The title counts picked members, so one student on two devices reads as 2.
  EXPECT_EQ(grid->selectionFooterTitle(), "2 Students Selected");
  EXPECT_EQ(menu->titleFor(LVMSystemMenuAction::numStudentsSelected), "2 Students Selected");
  // Compared as sets, so the order in which the two devices were picked doesn't matter.
  std::set<MXKClassMemberRef> picked(selection->selectedClassMembers().begin(), selection->selectedClassMembers().end());
  EXPECT_EQ(picked, (std::set<MXKClassMemberRef>{memberOfDevice(4), memberOfDevice(5)}));

  // Toggled from the other device this time: the pair is also dropped as one, whichever cell is
  // used.
  cellOf(5)->toggleSelection();
  EXPECT_FALSE(cellOf(4)->isSelected());
  EXPECT_FALSE(cellOf(5)->isSelected());
  EXPECT_TRUE(selection->selectedClassMembers().empty());

  // Confirming ends select mode; the completion sees the picks.
  cellOf(4)->toggleSelection();
  grid->confirmSelection();
  EXPECT_TRUE(confirmed);
  // The single toggle of cell 4 also picked cell 5, hence 2. The number was taken inside the
  // completion, before the end of select mode cleared the cells.
  EXPECT_EQ(pickedAtCompletion, 2u);
  EXPECT_FALSE(grid->isSelecting());
  EXPECT_FALSE(cellOf(4)->isSelected());
  EXPECT_EQ(selection->selectedClassMembers().size(), 6u) << "the whole class again";

  EXPECT_EQ(grid->targetForSystemMenuAction(LVMSystemMenuAction::selectNone), nullptr) << "not selecting";
  // The display mode comes in through the pipeline and takes effect within the call. With screens
  // shown, zooming has a target and the keep-alive holds one stream per cell; switching back to
  // student images below takes the streams down to 0.
  pipeline->setDisplayMode(LVMClassMemberDisplayModeScreens);
  EXPECT_EQ(grid->targetForSystemMenuAction(LVMSystemMenuAction::zoomIn), grid->collectionViewModel());
  EXPECT_TRUE(grid->screenshotKeepAlive()->isSendingKeepAlives());
  EXPECT_EQ(grid->screenshotKeepAlive()->streamCount(), 6u);
  for (const auto& cell : grid->classMemberCells()) EXPECT_EQ(cell->displayMode(), LVMClassMemberDisplayModeScreens);
  grid->updateScreenshotPollIntervalForVisibleCellCount(30);
  // The computed interval is compared with a tolerance, whereas the cell's must equal the grid's
  // exactly, as it is the same value passed on.
  EXPECT_NEAR(grid->screenshotPollInterval(), 0.7, 1e-6);
  EXPECT_EQ(grid->classMemberCells().front()->screenshotPollInterval(), grid->screenshotPollInterval());
  pipeline->setDisplayMode(LVMClassMemberDisplayModeStudentImages);
  EXPECT_EQ(grid->screenshotKeepAlive()->streamCount(), 0u);

  // Three zoom changes within 0.1 s write the last one, once.
  auto collection = grid->collectionViewModel();
  // Writes are counted from here, so earlier ones don't affect the check.
  const std::size_t writes = pipeline->writes.size();
  std::shared_ptr<const MXKZoomableCollectionViewState> last;
  for (int level : {120, 140, 160}) {
    last = std::make_shared<MXKZoomableCollectionViewState>(PFValue(level), PFValue());
    collection->setZoomState(last);
    // The changes fall at 0, 0.03 and 0.06 s, and the loop ends at 0.09 s, still within 0.1 s.
    // Draining on each pass gives a timer that is due the chance to fire, so an early write would
    // show up in the count.
    clock.advance(0.03);
    ASSERT_TRUE(PFRunMainLoopUntilIdle());
  }
  EXPECT_EQ(pipeline->writes.size(), writes) << "nothing is written before the burst is over";
  // Moves the clock to 0.19 s, which is 0.13 s after the last change, so the pending write falls
  // due. One write with level 160 is expected; 120 and 140 are dropped.
  clock.advance(0.1);
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  ASSERT_EQ(pipeline->writes.size(), writes + 1);
  EXPECT_EQ(pipeline->writes.back(), last);
}

// Checks the selection controller's flags for the whole class, for picked members and for a group,
// including which updates come within the call and which wait for a later turn.
TEST_F(LVMMemberGridRoadTest, TheSelectionListsItsGroupAndItsFlagsFollowTheSelectedDevices) {
  startClass();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  ASSERT_EQ(selection->selectedClassMembers().size(), 6u);
  EXPECT_EQ(selection->selectedGroup()->groupIdentifier(), MXKSmartStudentGroupAllGroupIdentifier);
  EXPECT_TRUE(selection->selectionContainsActiveMembers());
  EXPECT_TRUE(selection->selectionContainsUnlockedMembers());
  EXPECT_FALSE(selection->selectionContainsLockedMembers());
  EXPECT_TRUE(selection->selectionContainsVorelID());
  EXPECT_TRUE(selection->selectionCanOpenApp());
  EXPECT_FALSE(selection->selectionCanBeamcast()) << "casting is for one student";
  EXPECT_EQ(selection->platform(), 2u) << "tablets and desktops";
  // The desktop-only student can be given a device; the one who is also on a
  // tablet cannot.
  EXPECT_EQ(selection->countOfSelectedAssignableMembers(), 1);
  EXPECT_EQ(selection->selectionAssignmentState(), 0u);

  // One student casting, picked alone.
  auto cast = std::make_shared<LSKSetBeamcastRouteRequest>();
  cast->setRouteUID(std::string("room-tv-screen"));
  perform(cast, *memberOfDevice(2));
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitWhileNotifying([&] { return memberOfDevice(2)->isBeamcasting(); }));
  // Preselection takes tiles, not members, and the null completion shows that a caller need not
  // supply one. The pick is in the selection controller when the call returns.
  grid->startSelectingWithPreselectedMembersIsCancelableCompletion({tileOfDevice(2)}, true, nullptr);
  ASSERT_EQ(selection->selectedClassMembers().size(), 1u);
  EXPECT_TRUE(selection->selectionCanBeamcast());
  EXPECT_TRUE(selection->selectionContainsBeamcastingMember());
  EXPECT_TRUE(grid->selectionContainsBeamcastingMember()) << "the grid passes the flags on";
  int heard = 0;
  auto observation = grid->addObserver("selectionContainsBeamcastingMember", 0, [&](const PFKeyValueChange&) { ++heard; });
  for (const auto& cell : grid->classMemberCells())
    if (cell->backingClassMember() == memberOfDevice(0)) cell->toggleSelection();
  EXPECT_EQ(selection->selectedClassMembers().size(), 2u);
  EXPECT_FALSE(grid->selectionContainsBeamcastingMember()) << "two picked, one casting";
  // Adding the second member turns the flag from true to false once, and observers must hear of it
  // once.
  EXPECT_EQ(heard, 1);

  // A picked device going offline changes the flags at once; the list waits
  // for a later turn.
  students[0].disconnect();
  // The member may leave the class or stay in it offline, and either ends the wait. The null check
  // comes first, so the entry at index 1 is read only while the device still has a member.
  ASSERT_TRUE(waitWhileNotifying([&] { return !memberOfDevice(0) || !selection->selectedClassMembers()[1]->isOnline(); }));
  EXPECT_EQ(selection->selectionCanConnectRemotely(), controller->course()->isRemoteConnectable());
  EXPECT_TRUE(selection->selectionContainsActiveMembers()) << "the casting one is still there";
  grid->cancelSelection();
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  // Six even though device 0 is offline: its member still counts as part of the class.
  EXPECT_EQ(selection->selectedClassMembers().size(), 6u);

  // A group lists its students only; no group with everyone listed and
  // selected is the whole class again.
  auto group = std::make_shared<MXKTeacherCreatedGroup>(courseIdentifier);
  group->setStudentIdentifiers({students[4].studentIdentifier, students[1].studentIdentifier});
  selection->setSelectedGroup(group);
  EXPECT_EQ(selection->classMembers().size(), 6u) << "rebuilt on a later turn";
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(selection->classMembers().size(), 3u) << "two students, one of them on two devices";
  EXPECT_EQ(selection->selectedClassMembers().size(), 3u) << "a whole-list selection follows the list";
  // The group object itself is changed, without another call to setSelectedGroup. The list has to
  // follow the group's own changes, going from three members to one.
  group->setStudentIdentifiers({students[1].studentIdentifier});
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(selection->classMembers().size(), 1u);
  selection->setSelectedGroup(nullptr);
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(selection->selectedGroup()->groupIdentifier(), MXKSmartStudentGroupAllGroupIdentifier);
  EXPECT_EQ(selection->classMembers().size(), 6u);

  // Filtered to tablets: the group is gone, as some listed members are out.
  ASSERT_EQ(selection->selectedClassMembers().size(), 6u);
  selection->filterSelectionToPlatform(1);
  EXPECT_EQ(selection->platform(), 1u);
  // Six devices less two desktops: the one of the desktop-only student and the one of the student
  // who is also on a tablet. That student stays in the selection through the tablet.
  EXPECT_EQ(selection->selectedClassMembers().size(), 4u);
  EXPECT_EQ(selection->selectedGroup(), nullptr);
}
