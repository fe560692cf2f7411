// Screen thumbnails and keep-alive streams as the grid and the screens pager
// use them, over the stand-in app with a scripted daemon that holds each
// screenshot fetch until the test answers it, on the manual clock.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/foundation/tests/LVMObservableKeysCheck.h"
#include "LessonaryViewModelKit/members/member/LVMConcreteClassMemberViewModel.h"
#include "LessonaryViewModelKit/members/member/LVMClassMemberViewModelProviding.h"
#include "LessonaryViewModelKit/members/screens/LVMConcreteScreenViewModel.h"
#include "LessonaryViewModelKit/members/screens/LVMScreenshotSessionKeepAlive.h"
#include "LessonaryViewModelKit/members/tests/LVMMemberTestSupport.h"
#include "MentorixKit/client/MXKScreenshotStream.h"
#include "MentorixKit/core/graphics/MXKCGImageUtilities.h"
#include "MentorixKit/client/MXKScreenshotStreamManager.h"
#include "app/testing/LSAAppTest.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/requests/LSKFetchScreenshotRequest.h"
#include "platform/lessonarykit/requests/LSKFetchScreenshotResultObject.h"
#include "platform/lessonarykit/values/LSKDeviceNotifications.h"

namespace {

using mxk_client_test::FakeTask;

// Serves as both the list's provider and its own observable, so the keep-alive under test is told
// of a new list by the object it reads the list from.
class ScreenProvider : public PFObject, public PFObservable, public LVMClassMemberViewModelProviding {
 public:
  std::vector<LVMClassMemberViewModelRef> classMemberViewModels() const override { return viewModels; }
  PFObservable& classMemberViewModelsObservable() override { return *this; }
  // The announced key has to match the getter's name, classMemberViewModels. Assigning viewModels
  // directly would change the list without telling observers, and the keep-alive would go on
  // holding streams for the old members.
  void set(std::vector<LVMClassMemberViewModelRef> list) { setValueAnnouncing("classMemberViewModels", viewModels, std::move(list)); }
  std::vector<LVMClassMemberViewModelRef> viewModels;
};

// Fixture for one member, s1 on device d1, whose screenshot requests stay pending. A test starts a
// stream, waits until its request lands in fetches, then ends that request by index with a picture
// or an error, so it decides when each frame arrives. Device changes go through report, which
// carries the last reported state forward.
class LVMScreenViewModelTest : public LSAAppTest {
 protected:
  LVMScreenViewModelTest() : LSAAppTest(Daemon::fake) {}
  void SetUp() override {
    LSAAppTest::SetUp();
    // Keeping a shared reference to the task without ending it is what leaves the fetch open. The
    // handler is in place before a test can start a stream, so the first request is caught too.
    fakeDaemon->deviceHandlers["LSKFetchScreenshotRequest"] = [this](FakeTask& task) {
      fetches.push_back(task.sharedAs<FakeTask>());
    };
    member = makeMember("s1", "d1");
    device = std::static_pointer_cast<MXKDevice>(member->device()->copy());
  }
  // The device report carries the same identifier as the pair the member is built with. Lock state
  // 1 and screen state 1 are the baseline in which the view model shows no placeholder, so a new
  // member is ready to stream.
  MXKClassMemberRef makeMember(const std::string& student, const std::string& deviceIdentifier) {
    auto made = MXKClassMember::initWithDaemonProxyStudentDevicePairIdentifier(
        whiteboard()->daemonProxy(), std::make_shared<MXKStudentDevicePairIdentifier>(student, deviceIdentifier));
    made->updateWithStudent(*lvmStudent(student, "Grace", "Hopper"));
    auto report = std::make_shared<MXKDevice>(deviceIdentifier);
    report->setLockState(1);
    report->setScreenState(1);
    made->updateWithDevice(report);
    return made;
  }
  // Changes a copy, because the previous object has already been handed to the member and editing
  // it in place would alter the old state along with the new. Changes add up: a lock state of 3
  // stays in later reports until a caller sets it back.
  void report(const std::function<void(MXKDevice&)>& change) {
    auto next = std::static_pointer_cast<MXKDevice>(device->copy());
    change(*next);
    device = next;
    member->updateWithDevice(device);
  }
  // A 4 by 3 PNG picture.
  void answer(std::size_t index) {
    // Four pixels of 4 bytes make a 16-byte row, and three rows make 48 bytes; this has to agree
    // with the 4, 3 and 16 passed to the image below.
    std::vector<std::uint8_t> pixels(4 * 4 * 3, 0x80);
    auto image = std::make_shared<PFImage>(4, 3, 16, pixels, PFColorSpace::sRGB());
    auto result = std::make_shared<LSKFetchScreenshotResultObject>();
    result->setScreenshotData(*MXKCGImageUtilities::PNGRepresentationForCGImage(image));
    // at() throws if that request has not come in, so callers wait for it first. The picture
    // reaches the view model later, which is why tests wait for screenshot() after answering.
    fetches.at(index)->endOperationWithResultObject(result);
  }
  std::shared_ptr<LSKFetchScreenshotRequest> fetchRequest(std::size_t index) {
    return fetches.at(index)->requestAs<LSKFetchScreenshotRequest>();
  }
  // Succeeds with more fetches than asked for, so true means "at least count"; a test that needs
  // an exact number has to compare fetches.size() itself.
  bool waitForFetches(std::size_t count) { return waitFor([&] { return fetches.size() >= count; }); }

  // In order of arrival. Answered tasks stay in the list, so an index means the same request for
  // the whole test.
  std::vector<std::shared_ptr<FakeTask>> fetches;
  MXKClassMemberRef member;
  // The state last sent through report. Calling member->updateWithDevice directly bypasses it, so
  // after a test takes the device away this still holds the earlier state.
  MXKDeviceRef device;
};

}  // namespace

TEST_F(LVMScreenViewModelTest, AStreamAtThePreferredSizeShowsFramesAndIsReplacedOnlyForANewSize) {
  auto screen = LVMConcreteScreenViewModel::initWithClassMemberCourse(member, nullptr);
  EXPECT_EQ(screen->studentName(), "Grace Hopper");
  EXPECT_EQ(screen->status(), LVMScreenViewModelStatusNone);
  EXPECT_EQ(screen->statusLabel(), "");
  EXPECT_EQ(screen->screenshotStream(), nullptr) << "nothing streams before it is started";

  // The fractions are dropped when the request is made: 320.7 must arrive as 320, where rounding
  // would give 321.
  screen->setPreferredSize({320.7, 240.2});
  screen->startStreaming();
  EXPECT_TRUE(screen->isWaiting());
  ASSERT_TRUE(waitForFetches(1));
  EXPECT_EQ(fetchRequest(0)->maxWidth(), 320);
  EXPECT_EQ(fetchRequest(0)->maxHeight(), 240);
  // Kept to compare streams by identity: the same size must leave this very object in place, and a
  // different size must replace it.
  const auto first = screen->screenshotStream();

  answer(0);
  ASSERT_TRUE(waitFor([&] { return screen->screenshot() != nullptr; }));
  EXPECT_EQ(screen->status(), LVMScreenViewModelStatusScreenshot);
  EXPECT_FALSE(screen->isWaiting());

  screen->setPreferredSize({320.7, 240.2});
  EXPECT_EQ(screen->screenshotStream(), first) << "the same size opens no stream";

  // A smaller size: a new stream, which gets the cached frame at once, stale.
  screen->setPreferredSize({160, 120});
  EXPECT_NE(screen->screenshotStream(), first);
  EXPECT_EQ(screen->screenshotStream()->preferredWidth(), 160u);
  EXPECT_EQ(screen->status(), LVMScreenViewModelStatusScreenshot);
  EXPECT_TRUE(screen->isWaiting()) << "a stale picture until the next fetch";

  screen->stopStreaming();
  EXPECT_EQ(screen->screenshotStream(), nullptr);
  EXPECT_FALSE(screen->canRun());

  // Zero while streaming asks for 0 x 0.
  screen->setPreferredSize({0, 0});
  screen->startStreaming();
  // Stops the test here if no stream was opened, since the next lines dereference it.
  ASSERT_NE(screen->screenshotStream(), nullptr);
  EXPECT_EQ(screen->screenshotStream()->preferredWidth(), 0u);
  EXPECT_EQ(screen->screenshotStream()->preferredHeight(), 0u);
}

TEST_F(LVMScreenViewModelTest, ANewThumbnailOfAStreamedMemberShowsTheKeptScreenshotAtOnce) {
  auto grid = LVMConcreteScreenViewModel::initWithClassMemberCourse(member, nullptr);
  grid->setPreferredSize({320, 240});
  grid->startStreaming();
  ASSERT_TRUE(waitForFetches(1));
  answer(0);
  // The picture has to have reached the member before the pages below are made, or there would be
  // nothing kept to show.
  ASSERT_TRUE(waitFor([&] { return grid->screenshot() != nullptr; }));

  // A page of the screens pager, and a cell coming back into view at the
  // grid's size: each shows the member's kept picture before any fetch,
  // marked stale until the next one.
  for (const PFSize size : {PFSize{160, 120}, PFSize{320, 240}}) {
    SCOPED_TRACE(size.width);
    auto page = LVMConcreteScreenViewModel::initWithClassMemberCourse(member, nullptr);
    page->setPreferredSize(size);
    page->startStreaming();
    // The main loop does not run between startStreaming and these checks, so the picture must
    // already be set when startStreaming returns. The fetch count still being 1 shows that it did
    // not come from a second request.
    EXPECT_NE(page->screenshot(), nullptr) << "the kept screenshot, without waiting for the next fetch";
    EXPECT_EQ(page->status(), LVMScreenViewModelStatusScreenshot);
    EXPECT_TRUE(page->isWaiting());
    EXPECT_EQ(fetches.size(), 1u);
  }
}

TEST_F(LVMScreenViewModelTest, ThePlaceholderSaysWhyThereIsNoPicture) {
  auto screen = LVMConcreteScreenViewModel::initWithClassMemberCourse(member, nullptr);
  screen->setPreferredSize({100, 100});
  screen->startStreaming();
  ASSERT_TRUE(waitForFetches(1));
  // A real picture comes first, so that the first placeholder case has something to drop.
  answer(0);
  ASSERT_TRUE(waitFor([&] { return screen->screenshot() != nullptr; }));

  // One row per reason: the device change that causes it and what the screen must then show. The
  // change is applied on top of the baseline set in the loop.
  struct Case {
    const char* what;
    std::function<void(MXKDevice&)> device;
    std::string label;
    bool image;
    std::int64_t status;
    bool waiting;
  };
  const Case cases[] = {
      {"locked by the teacher", [](MXKDevice& d) { d.setLockState(3); }, "Locked", true, 1, false},
      {"login window", [](MXKDevice& d) { d.setLoginState(3); }, "Login Screen", true, 1, false},
      {"screen saver", [](MXKDevice& d) { d.setScreenSaverActive(true); }, "Screen Saver", true, 1, false},
      {"own lock screen", [](MXKDevice& d) { d.setLockState(2); }, "Lock Screen", true, 1, false},
      {"display off", [](MXKDevice& d) { d.setScreenState(0); }, "Display Off", true, 1, false},
      {"authorizing", [](MXKDevice& d) { d.setAuthorizing(true); }, "Authorizing…", true, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Resets the five settings before applying the case, since report starts from the previous
    // case's state; otherwise "login window" would still carry lock state 3 from the first row.
    // Everything goes to the member in one update, so the reset is not seen as a state of its own.
    report([&](MXKDevice& d) {
      d.setLockState(1);
      d.setLoginState(0);
      d.setScreenState(1);
      d.setScreenSaverActive(false);
      d.setAuthorizing(false);
      c.device(d);
    });
    ASSERT_TRUE(PFRunMainLoopUntilIdle());
    EXPECT_EQ(screen->statusLabel(), c.label);
    EXPECT_EQ(screen->statusImage() != nullptr, c.image);
    EXPECT_EQ(screen->status(), c.status);
    EXPECT_EQ(screen->isWaiting(), c.waiting);
    EXPECT_EQ(screen->screenshot(), nullptr) << "a placeholder drops the picture at once";
  }

  // Screen on, nothing to show yet: an empty label, waiting.
  report([](MXKDevice& d) {
    d.setLockState(1);
    d.setScreenState(1);
    d.setAuthorizing(false);
  });
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(screen->statusLabel(), "");
  EXPECT_EQ(screen->statusImage(), nullptr);
  EXPECT_EQ(screen->status(), LVMScreenViewModelStatusNone);
  EXPECT_TRUE(screen->isWaiting());

  // Asking the student, then denied.
  ASSERT_TRUE(waitForFetches(2));
  // Only announces the prompt; the fetch stays open, so the screen keeps waiting until the error
  // below ends it.
  fetches[1]->postNotificationWithName(LSKOperationDidBeginPromptingForRequestPermissionNotificationName);
  ASSERT_TRUE(waitFor([&] { return screen->statusLabel() == "Requesting Permission…"; }));
  EXPECT_EQ(screen->status(), LVMScreenViewModelStatusNone);
  EXPECT_TRUE(screen->isWaiting());
  EXPECT_EQ(screen->statusImage(), nullptr);
  fetches[1]->endOperationWithError(LSKErrorWithCodeAndUserInfo(LSKErrorScreenObservationNeedsConsent));
  ASSERT_TRUE(waitFor([&] { return screen->statusLabel() == "Student has Denied Permission to View Screen"; }));
  EXPECT_NE(screen->statusImage(), nullptr);
  EXPECT_EQ(screen->status(), LVMScreenViewModelStatusPlaceholder);

  // Removed wins over offline.
  member->setStudentDevicePairIdentifier(std::make_shared<MXKStudentDevicePairIdentifier>("s1"));
  member->updateWithDevice(nullptr);
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(screen->statusLabel(), "Offline");
  EXPECT_FALSE(screen->isValidDropDestination());
  auto removed = lvmStudent("s1", "Grace", "Hopper");
  removed->setBeingRemoved(true);
  // The device is still absent at this point, so the label can change from "Offline" only if
  // removal is considered first.
  member->updateWithStudent(*removed);
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(screen->statusLabel(), "Removing…");
}

// Bound as the thumbnail binds to it: every key answers its getter, and a
// pager page streaming, the student's frame, the teacher's lock, a new name,
// a larger avatar, the device leaving and the page going away each tell the
// keys they change once, and no other.
TEST_F(LVMScreenViewModelTest, ItsKeysAnswerAndFollowAStreamFromFirstFrameToTheDeviceLeaving) {
  auto screen = LVMConcreteScreenViewModel::initWithClassMemberCourse(member, nullptr);
  // The avatar is made asynchronously. Waiting for it here keeps its arrival from being counted as
  // a change in the first step.
  ASSERT_TRUE(waitFor([&] { return screen->studentImage() != nullptr; }));
  auto size = [](PFSize s) { return PFValue::dictionary({{"width", PFValue(s.width)}, {"height", PFValue(s.height)}}); };
  // Compares image objects, so the caller must take the old image before making the change that
  // replaces it.
  auto avatarChanged = [&](const std::shared_ptr<MXKImage>& before) {
    return waitFor([&] { return screen->studentImage() != before; });
  };
  // The steps share one screen and build on each other: the answer in the second step needs the
  // fetch started in the first, and the lock in the third needs the picture from the second to
  // drop.
  const auto figures = lvmCheckObservableKeys({
      "LVMConcreteScreenViewModel",
      [&]() -> PFObservable& { return *screen; },
      LVMConcreteScreenViewModel::observableKeys(),
      {
          {"studentName", [&] { return PFValue(screen->studentName()); }},
          {"studentImage", [&] { return lvm_observableValue(screen->studentImage()); }},
          {"studentDevicePairIdentifier", [&] { return lvm_observableValue(screen->studentDevicePairIdentifier()); }},
          {"status", [&] { return PFValue(screen->status()); }},
          {"statusLabel", [&] { return PFValue(screen->statusLabel()); }},
          {"statusImage", [&] { return lvm_observableValue(screen->statusImage()); }},
          {"screenshot", [&] { return lvm_observableValue(screen->screenshot()); }},
          {"interfaceOrientation", [&] { return lvm_observableValue(screen->interfaceOrientation()); }},
          {"waiting", [&] { return PFValue(screen->isWaiting()); }},
          {"validDropDestination", [&] { return PFValue(screen->isValidDropDestination()); }},
          {"preferredSize", [&] { return size(screen->preferredSize()); }},
          {"studentImageSize", [&] { return size(screen->studentImageSize()); }},
          {"classMember", [&] { return lvm_observableValue(screen->classMember()); }},
          {"course", [&] { return lvm_observableValue(screen->course()); }},
          {"screenshotStream", [&] { return lvm_observableValue(screen->screenshotStream()); }},
          {"canRun", [&] { return PFValue(screen->canRun()); }},
          {"previouslyFetchedFaceholeProperties",
           [&] { return lvm_observableValue(screen->previouslyFetchedFaceholeProperties()); }},
      },
      {
          {"the page is shown at its size",
           {},
           [&] {
             // The size is set before streaming starts, so just one stream is opened. In the other
             // order the new size would replace a running stream, and screenshotStream would
             // change twice.
             screen->setPreferredSize({200, 150});
             screen->startStreaming();
             ASSERT_TRUE(waitForFetches(1));
           },
           {"preferredSize", "canRun", "screenshotStream", "waiting"}},
          {"the student's screenshot arrives",
           {},
           [&] {
             answer(0);
             ASSERT_TRUE(waitFor([&] { return screen->screenshot() != nullptr; }));
           },
           {"screenshot", "status", "waiting"}},
          {"the teacher locks the device",
           {},
           [&] {
             // The frame had already ended the wait and a locked screen does not wait either, so
             // "waiting" is absent from the keys expected here.
             report([](MXKDevice& d) { d.setLockState(3); });
             ASSERT_TRUE(PFRunMainLoopUntilIdle());
             ASSERT_EQ(screen->statusLabel(), "Locked");
           },
           {"screenshot", "status", "statusLabel", "statusImage"}},
          {"the student is renamed",
           {},
           [&] {
             const auto before = screen->studentImage();
             member->updateWithStudent(*lvmStudent("s1", "Ada", "Lovelace"));
             ASSERT_TRUE(avatarChanged(before));
             ASSERT_EQ(screen->studentName(), "Ada Lovelace");
           },
           // The member tells its new name (and colour) before its new
           // initials: an avatar already made comes in two steps.
           {"studentName"},
           {},
           {"studentImage", "previouslyFetchedFaceholeProperties"}},
          {"the view wants a larger avatar",
           {},
           [&] {
             const auto before = screen->studentImage();
             screen->setStudentImageSize({80, 80});
             ASSERT_TRUE(avatarChanged(before));
           },
           {"studentImageSize", "studentImage", "previouslyFetchedFaceholeProperties"}},
          {"the device leaves the class",
           {"classMember.online"},
           [&] {
             // The picture already went when the device was locked, so leaving changes the label
             // and its image but not "screenshot".
             member->setStudentDevicePairIdentifier(std::make_shared<MXKStudentDevicePairIdentifier>("s1"));
             member->updateWithDevice(nullptr);
             ASSERT_TRUE(PFRunMainLoopUntilIdle());
             ASSERT_EQ(screen->statusLabel(), "Offline");
           },
           {"validDropDestination", "statusLabel", "statusImage"},
           {"interfaceOrientation"}},
          {"the page goes away", {}, [&] { screen->stopStreaming(); }, {"canRun", "screenshotStream"}},
      },
  });
  EXPECT_FALSE(screen->isValidDropDestination());
  RecordProperty("observableKeys", static_cast<int>(figures.keys));
}

TEST_F(LVMScreenViewModelTest, KeepAlivesHoldOneStreamPerMemberAndReuseThemAcrossChanges) {
  auto other = makeMember("s2", "d2");
  auto third = makeMember("s3", "d3");
  auto viewModelOf = [&](const MXKClassMemberRef& m) {
    return LVMConcreteClassMemberViewModel::initWithClassMemberCourseDaemonProxy(m, nullptr, nullptr);
  };
  auto a = viewModelOf(member), b = viewModelOf(other), c = viewModelOf(third);
  auto provider = std::make_shared<ScreenProvider>();
  provider->set({a, b});
  auto keepAlive = std::make_shared<LVMScreenshotSessionKeepAlive>();
  keepAlive->setClassMemberViewModelProvider(provider);
  EXPECT_EQ(keepAlive->streamCount(), 0u) << "not sending yet";

  keepAlive->startSendingKeepAlives();
  // A repeated start must have no effect. The member's own stream manager is asked as well,
  // because a duplicate stream could exist there without showing in the keep-alive's count.
  keepAlive->startSendingKeepAlives();
  EXPECT_EQ(keepAlive->streamCount(), 2u);
  EXPECT_EQ(member->screenshotStreamManager()->streamCount(), 1u) << "started twice, built once";
  // streamForClassMember gives a pointer to the held entry, or null when the member has none.
  // Copying the shared pointer out keeps the stream alive for the identity and ownership checks
  // after the entry is gone.
  const auto kept = *keepAlive->streamForClassMember(*other);
  EXPECT_EQ(kept->preferredWidth(), 0u);
  EXPECT_EQ(kept->preferredHeight(), 0u);
  EXPECT_EQ(keepAlive->description().find("{ 2 members }") != std::string::npos, true);

  // One member leaves, one stays and one joins, so the count is 2 before and after and proves
  // little alone; the checks below look at each member separately. The update is expected at once,
  // without running the main loop.
  provider->set({b, c});
  EXPECT_EQ(keepAlive->streamCount(), 2u);
  EXPECT_EQ(*keepAlive->streamForClassMember(*other), kept) << "a member that stays keeps its stream";
  EXPECT_EQ(keepAlive->streamForClassMember(*member), nullptr);
  EXPECT_EQ(member->screenshotStreamManager()->streamCount(), 0u) << "a member that left lost its stream";
  EXPECT_EQ(third->screenshotStreamManager()->streamCount(), 1u);

  keepAlive->stopSendingKeepAlives();
  EXPECT_EQ(keepAlive->streamCount(), 0u);
  // The local copy must be the last owner; a reference still held elsewhere would make the count 2
  // or more.
  EXPECT_EQ(kept.use_count(), 1) << "the keep-alive let go of it";
}
