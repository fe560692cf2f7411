// The member view model over members fed as the class members controller
// feeds them: the status line's ordered rules, the ring, the name, identity
// through incomplete pairs, the avatar, and one recomputation per turn of
// the main run loop however many keys change.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "LessonaryViewModelKit/foundation/colors/LVMColors.h"
#include "LessonaryViewModelKit/members/colors/MXKClassMemberLVMAdditions.h"
#include "LessonaryViewModelKit/members/images/LVMFaceholeImageCache.h"
#include "LessonaryViewModelKit/members/member/LVMConcreteClassMemberViewModel.h"
#include "LessonaryViewModelKit/members/tests/LVMMemberTestSupport.h"
#include "MentorixKit/core/primitives/MXKImage.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTOperationQueue.h"

namespace {

// Gives each test an online member, a view model over it and a baseline device. Tests change the
// member through report() and goOffline(), then run the main loop before they read recomputed
// values.
class LVMClassMemberViewModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lvmSetUpDrawing();
    member = lvmMember("s-ada", "Ada", "Lovelace");
    lvmBringOnline(*member);
    // SetUp does not hand this device to the member; it is the baseline that the first report()
    // copies.
    device = std::make_shared<MXKDevice>(*member->deviceIdentifier());
    device->setPlatform(1);
    device->setLockState(1);
    device->setScreenState(1);
    viewModel = LVMConcreteClassMemberViewModel::initWithClassMemberCourseDaemonProxy(member, nullptr, nullptr);
  }
  // Resumes the shared queue that the avatar test suspends. A failed assertion leaves that test
  // early, and the queue would otherwise stay suspended for the tests after it.
  void TearDown() override { KXTOperationQueue::lsk_backgroundQueue()->setSuspended(false); }

  // A new report of the device, changed by `change`, as the daemon sends one.
  void report(const std::function<void(MXKDevice&)>& change) {
    // Each report is a new object that starts as a copy of the last one, so changes add up: after
    // a report of lock state 3 and another of battery 0.05, the device has both.
    auto next = std::make_shared<MXKDevice>(*member->deviceIdentifier());
    next->updateWithDevice(*device);
    change(*next);
    device = next;
    member->updateWithDevice(device);
  }
  std::string statusText() const { return viewModel->status()->text(); }
  // The device drops out: the member keeps its student only.
  void goOffline() {
    // The fixture's `device` keeps its last values; only the member loses its device.
    member->setStudentDevicePairIdentifier(std::make_shared<MXKStudentDevicePairIdentifier>(member->studentIdentifier()));
    member->updateWithDevice(nullptr);
  }

  PFTestHome home;
  std::shared_ptr<MXKClassMember> member;
  std::shared_ptr<MXKDevice> device;
  std::shared_ptr<LVMConcreteClassMemberViewModel> viewModel;
};

}  // namespace

TEST_F(LVMClassMemberViewModelTest, TheFirstMatchingRuleDecidesTheStatusLine) {
  struct Case {
    const char* what;
    std::function<void(MXKDevice&)> device;
    std::string text;
    bool ring;
  };
  const std::string cast = "room-tv-screen";
  // Each case lists just what differs from a ready device, with the expected text and whether the
  // ring is shown.
  const Case cases[] = {
      {"ready, nothing open", [](MXKDevice&) {}, "", false},
      {"login window", [](MXKDevice& d) { d.setLoginState(3); }, "Login Screen", false},
      {"locked by the teacher", [](MXKDevice& d) { d.setLockState(3); }, "Locked", false},
      {"display off", [](MXKDevice& d) { d.setScreenState(0); }, "Display Off", false},
      {"display off but locked into an app", [](MXKDevice& d) {
         d.setScreenState(0);
         d.setAppLocked(true);
       }, "", false},
      {"screen saver", [](MXKDevice& d) { d.setScreenSaverActive(true); }, "Screen Saver", false},
      {"own lock screen", [](MXKDevice& d) { d.setLockState(2); }, "Lock Screen", false},
      {"low battery", [](MXKDevice& d) { d.setBatteryLevel(0.05); }, "Low Battery", false},
      {"casting with a low battery, locked", [&](MXKDevice& d) {
         // Three rules could apply here, and casting is expected to win over both the low battery
         // and the lock.
         d.setBatteryLevel(0.05);
         d.setLockState(3);
         d.setActiveBeamcastRoute(PFValue::Dictionary{{"RouteUID", PFValue(cast)}});
       }, "Beamcast", true},
      {"authorizing while casting", [&](MXKDevice& d) {
         // Authorizing ranks above casting, so the ring is expected to be hidden although a route
         // is active.
         d.setAuthorizing(true);
         d.setActiveBeamcastRoute(PFValue::Dictionary{{"RouteUID", PFValue(cast)}});
       }, "Authorizing…", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Reports build on each other, so every field that some case touches is reset first. Without
    // this, the login state 3 of the second case would still be set in the third.
    report([&](MXKDevice& d) {
      d.setLoginState(0);
      d.setLockState(1);
      d.setScreenState(1);
      d.setScreenSaverActive(false);
      d.setAppLocked(false);
      d.setBatteryLevel(0.8);
      d.setAuthorizing(false);
      d.setActiveBeamcastRoute(std::nullopt);
      c.device(d);
    });
    ASSERT_TRUE(PFRunMainLoopUntilIdle());
    EXPECT_EQ(statusText(), c.text);
    EXPECT_EQ(viewModel->showsRing(), c.ring);
    // The ring's colour and the status icon are expected exactly when the casting line is shown.
    EXPECT_EQ(viewModel->ringColor() != nullptr, c.ring);
    EXPECT_EQ(viewModel->status()->icon() != nullptr, c.ring);
    if (c.ring) {
      EXPECT_TRUE(LVMColorsAreEqual(viewModel->status()->color(), LVMColors::beamcastingTextColor()));
    }
    if (c.text == "Low Battery") {
      EXPECT_TRUE(LVMColorsAreEqual(viewModel->status()->color(), LVMColors::lowBatteryTextColor()));
    }
  }

  // Offline wins over casting; a student being removed wins over offline.
  goOffline();
  // The last case left the device authorizing and casting, so the offline line has to replace a
  // state with an active route.
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(statusText(), "Offline");
  EXPECT_FALSE(viewModel->showsRing()) << "the ring goes with the casting line";
  EXPECT_EQ(viewModel->faceholeAlpha(), 0.5);
  // Has the identifier and name of the member's own student, so the removal flag is what changes
  // the line. The member is still offline here.
  auto removed = lvmStudent("s-ada", "Ada", "Lovelace");
  removed->setBeingRemoved(true);
  member->updateWithStudent(*removed);
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(statusText(), "Removing…");
}

TEST_F(LVMClassMemberViewModelTest, ABurstOfChangesRecomputesTheStatusOnceOnALaterTurn) {
  // Counts are compared with this starting value, because setting up may already have recomputed
  // the status.
  const auto before = viewModel->statusRecomputationCount();
  int statusNotifications = 0;
  // Registered without the initial option, so the counter starts at zero and counts real changes
  // only.
  auto observation = viewModel->addObserver("status", 0, [&](const PFKeyValueChange&) { ++statusNotifications; });
  report([](MXKDevice& d) { d.setLockState(3); });
  report([](MXKDevice& d) { d.setBatteryLevel(0.05); });
  report([](MXKDevice& d) { d.setScreenState(0); });
  EXPECT_EQ(statusText(), "") << "nothing is recomputed in the turn of the changes";
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(viewModel->statusRecomputationCount(), before + 1);
  EXPECT_EQ(statusNotifications, 1);
  // The three reports add up to a locked device with its display off and its battery at 0.05; of
  // these the battery line wins.
  EXPECT_EQ(statusText(), "Low Battery");

  // A report that changes nothing the status reads recomputes nothing.
  report([](MXKDevice& d) { d.setName(std::string("Renamed tablet")); });
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(viewModel->statusRecomputationCount(), before + 1);
}

TEST_F(LVMClassMemberViewModelTest, IdentityOutlivesAnIncompletePairAndRebindingKeepsTheStudent) {
  const auto complete = viewModel->studentDevicePairIdentifier();
  ASSERT_TRUE(complete->deviceIdentifier());
  EXPECT_EQ(viewModel->deviceIdentifier(), complete->deviceIdentifier());
  EXPECT_EQ(viewModel->lastNondegenerateStudentDevicePair(), complete);

  goOffline();
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(viewModel->deviceIdentifier(), std::nullopt);
  // The current device identifier is gone, but the last complete pair and the list identifier
  // still name it, so a list can go on recognising the row.
  EXPECT_TRUE(viewModel->lastNondegenerateStudentDevicePair()->isEqual(*complete));
  EXPECT_TRUE(viewModel->listIdentifier()->isEqual(*complete));

  // A newer record of the same student: rebound, recomputed, followed.
  auto newer = lvmMember("s-ada", "Ada", "Byron");
  lvmBringOnline(*newer);
  // The main loop is not run before the checks below, so rebinding has to recompute the name and
  // status at once, unlike a change within the same record.
  viewModel->updateWithClassMember(newer);
  EXPECT_EQ(viewModel->backingClassMember(), newer);
  EXPECT_EQ(viewModel->fullName(), newer->fullName());
  EXPECT_EQ(statusText(), "");
  EXPECT_TRUE(viewModel->isOnline());

  // The old record no longer reaches the view model.
  const auto count = viewModel->statusRecomputationCount();
  // Would change the status count if the view model still observed the old record.
  lvmBringOnline(*member);
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(viewModel->statusRecomputationCount(), count);

  // Copies are new view models of the same member, and equal.
  auto copy = std::dynamic_pointer_cast<LVMConcreteClassMemberViewModel>(viewModel->copyObject());
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, viewModel);
  EXPECT_TRUE(copy->isEqual(*viewModel));
  // Equal objects must have equal hashes, or hashed collections would treat the copy as a
  // different member.
  EXPECT_EQ(copy->hash(), viewModel->hash());
}

TEST_F(LVMClassMemberViewModelTest, TheAvatarArrivesOnceAndALateAnswerForOutdatedPropertiesIsDropped) {
  ASSERT_NE(viewModel->faceholeImage(), nullptr) << "a silhouette until the first picture";
  // The first picture must have arrived before its image is saved for the comparison at the end.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return viewModel->previouslyFetchedFaceholeProperties() != nullptr; }));
  const auto online = viewModel->faceholeImage();

  // The picture for the offline colour is held back; the member comes back
  // online before it is drawn, so it must never be shown.
  KXTOperationQueue::lsk_backgroundQueue()->setSuspended(true);
  // The main loop runs after each switch, so the view model reacts to both states separately while
  // the drawing queue stands still.
  goOffline();
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  lvmBringOnline(*member);
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  KXTOperationQueue::lsk_backgroundQueue()->setSuspended(false);
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  // Waits until no drawing is in flight; the extra run after it lets answers still queued on the
  // main loop arrive before the checks.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return !LVMFaceholeImageCache::sharedCache()->inFlightDrawingCount(); }));
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_TRUE(LVMColorsAreEqual(viewModel->previouslyFetchedFaceholeProperties()->color(), lvm_studentColor(*member)));
  // Compares image objects, so an equal-looking picture drawn again would fail as well.
  EXPECT_EQ(viewModel->faceholeImage(), online);
}
