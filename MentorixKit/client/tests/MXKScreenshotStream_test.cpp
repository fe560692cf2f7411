// Screen streams: one poller per member while anybody watches, the largest
// size asked for, the spacing between fetches, empty frames while the
// screen can show nothing, and the denial and prompt states.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/client/MXKClassMember.h"
#include "MentorixKit/client/MXKScreenshotStream.h"
#include "MentorixKit/client/MXKScreenshotStreamManager.h"
#include "MentorixKit/client/tests/MXKClientTestSupport.h"
#include "MentorixKit/core/primitives/MXKNoOpImage.h"
#include "platform/foundation/testkit/PFManualTimeSource.h"
#include "platform/lessonarykit/values/LSKDeviceNotifications.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/requests/LSKFetchScreenshotRequest.h"
#include "platform/lessonarykit/requests/LSKFetchScreenshotResultObject.h"
#include "platform/lessonarykit/LSKDataAdditions.h"

namespace screenshot_stream_test {

using mxk_client_test::FakeDaemon;
using mxk_client_test::FakeTask;

// One delegate call. The stream is a bare pointer used only for comparing identity: a shared one
// would keep the stream alive and stop the last test from ending it with reset().
struct Frame {
  const MXKScreenshotStream* stream;
  // Null for the empty frames sent when the screen can show nothing.
  std::shared_ptr<MXKImage> image;
  bool stale;
};

// A single delegate serves several streams in a test, so calls from all of them land in one list
// in order of arrival, and framesOf() separates them again.
class RecordingStreamDelegate : public MXKScreenshotStreamDelegate {
 public:
  std::vector<Frame> frames;
  void screenshotStreamDidGenerateScreenshotIsStale(MXKScreenshotStream& stream, const std::shared_ptr<MXKImage>& image,
                                                    bool isStale) override {
    frames.push_back({&stream, image, isStale});
  }
  // Returns a copy, which may be empty; wait for a frame or check the size before calling back()
  // or front() on it.
  std::vector<Frame> framesOf(const std::shared_ptr<MXKScreenshotStream>& stream) const {
    std::vector<Frame> found;
    for (const auto& frame : frames)
      if (frame.stream == stream.get()) found.push_back(frame);
    return found;
  }
};

// The bytes a frame was decoded from (the do-nothing image keeps them).
std::string bytesOf(const std::shared_ptr<MXKImage>& image) {
  // The second entry of the origin story holds the bytes as hex text, so callers compare with
  // lsk_hexString(). A null image, another image type or a story of another length gives an empty
  // string.
  auto noOp = std::dynamic_pointer_cast<MXKNoOpImage>(image);
  return noOp && noOp->originStory().size() == 2 ? noOp->originStory()[1] : std::string();
}

// One member with one device, connected to a fake daemon whose screenshot fetches stay open until
// a test ends them.
class ScreenshotStreamTest : public mxk_client_test::ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    daemon = FakeDaemon::make();
    // Only stores the task and does not answer, so a test can add watchers, post notifications or
    // drop the stream while the fetch is still running.
    daemon->deviceHandlers["LSKFetchScreenshotRequest"] = [this](FakeTask& task) {
      fetches.push_back(task.sharedAs<FakeTask>());
    };
    proxy = daemon->connectProxy();
    member = MXKClassMember::initWithDaemonProxyStudentDevicePairIdentifier(
        proxy, std::make_shared<MXKStudentDevicePairIdentifier>("s1", "d1"));
    member->updateWithStudent(MXKStudent("s1"));
    device = std::make_shared<MXKDevice>("d1");
    // Lock state 1 and screen state 1 let fetches run; the tests switch the lock state to 3 to
    // stop them.
    device->setLockState(1);
    device->setScreenState(1);
    member->updateWithDevice(device);
  }
  void TearDown() override {
    member.reset();
    proxy.reset();
    daemon.reset();
  }
  void setLockState(std::int64_t state) {
    // Changes a copy, so the fixture's device keeps its first state and each call starts from the
    // same base.
    auto changed = std::static_pointer_cast<MXKDevice>(device->copy());
    changed->setLockState(state);
    member->updateWithDevice(changed);
  }
  // The held fetch `index`'s request.
  std::shared_ptr<LSKFetchScreenshotRequest> fetchRequest(std::size_t index) {
    // at() throws for a fetch that has not arrived, so call waitForFetches() first.
    return fetches.at(index)->requestAs<LSKFetchScreenshotRequest>();
  }
  static void answer(FakeTask& task, const std::string& bytes) {
    auto result = std::make_shared<LSKFetchScreenshotResultObject>();
    result->setScreenshotData(PFData(bytes.begin(), bytes.end()));
    task.endOperationWithResultObject(result);
  }
  // Counts all fetches since SetUp, not new ones. It accepts more than asked for, so tests check
  // the exact number separately where it matters.
  bool waitForFetches(std::size_t count) { return runUntil([&] { return fetches.size() >= count; }); }

  // Time moves only through advance(). Declared first, the clock exists before the other members
  // and is destroyed after them.
  PFScopedManualClock clock;
  std::shared_ptr<FakeDaemon> daemon;
  std::vector<std::shared_ptr<FakeTask>> fetches;
  std::shared_ptr<MXKMentorixDaemonProxy> proxy;
  MXKClassMemberRef member;
  MXKDeviceRef device;
  std::shared_ptr<RecordingStreamDelegate> delegate = std::make_shared<RecordingStreamDelegate>();
};

TEST_F(ScreenshotStreamTest, LargestSizeSpacingAndSuitableFrames) {
  auto narrowTall = member->screenshotStreamWithPreferredWidthPreferredHeightDelegate(100, 200, delegate);
  ASSERT_TRUE(waitForFetches(1));
  EXPECT_EQ(fetchRequest(0)->maxWidth(), 100);
  EXPECT_EQ(fetchRequest(0)->maxHeight(), 200);
  EXPECT_TRUE(fetches[0]->request()->handlesNotifications());
  auto wideShort = member->screenshotStreamWithPreferredWidthPreferredHeightDelegate(300, 50, delegate);
  // Width and height are maximised separately: max(100, 300) = 300 and max(200, 50) = 200, a size
  // neither watcher asked for.
  EXPECT_EQ(member->screenshotStreamManager()->maxWidth(), 300u);
  EXPECT_EQ(member->screenshotStreamManager()->maxHeight(), 200u);
  // Lets messages already on their way reach the daemon; without it a wrongly started second fetch
  // could be missed by the count.
  barrier(proxy);
  EXPECT_EQ(fetches.size(), 1u) << "one fetch at a time";

  // A 100x200 frame suits only the first stream.
  answer(*fetches[0], "frame-1");
  ASSERT_TRUE(runUntil([&] { return !delegate->framesOf(narrowTall).empty(); }));
  EXPECT_EQ(bytesOf(delegate->framesOf(narrowTall).back().image), lsk_hexString(PFDataFromString("frame-1")));
  EXPECT_FALSE(delegate->framesOf(narrowTall).back().stale);
  // The running fetch was limited to a width of 100, short of the 300 this stream wants, so it
  // must wait for the next one.
  EXPECT_TRUE(delegate->framesOf(wideShort).empty());

  // The next fetch waits 0.7 s after the end of the last one, and asks for 300x200.
  ASSERT_TRUE(member->screenshotStreamManager()->hasPendingTimer());
  // 0.69 s stays just below the 0.7 s spacing; the further 0.02 s makes 0.71 s and passes it,
  // without testing the exact boundary.
  clock.advance(0.69);
  barrier(proxy);
  EXPECT_EQ(fetches.size(), 1u);
  clock.advance(0.02);
  ASSERT_TRUE(waitForFetches(2));
  EXPECT_EQ(fetchRequest(1)->maxWidth(), 300);
  EXPECT_EQ(fetchRequest(1)->maxHeight(), 200);
  answer(*fetches[1], "frame-2");
  ASSERT_TRUE(runUntil([&] { return !delegate->framesOf(wideShort).empty(); }));

  // A new small watcher gets the cached frame at once, marked stale.
  auto small = member->screenshotStreamWithPreferredWidthPreferredHeightDelegate(100, 80, delegate);
  // No run loop turn comes before this check, so the cached frame has to be delivered inside the
  // call that creates the stream.
  ASSERT_EQ(delegate->framesOf(small).size(), 1u);
  EXPECT_TRUE(delegate->framesOf(small).front().stale);
  EXPECT_NE(delegate->framesOf(small).front().image, nullptr);
}

TEST_F(ScreenshotStreamTest, LockedScreensGiveEmptyFramesAndUnlockFetchesAtOnce) {
  auto stream = member->screenshotStreamWithPreferredWidthPreferredHeightDelegate(200, 150, delegate);
  ASSERT_TRUE(waitForFetches(1));
  answer(*fetches[0], "frame");
  // A screenshot and a pending timer must exist first, or the checks after locking would pass
  // without the lock having cleared anything.
  ASSERT_TRUE(runUntil([&] { return member->screenshotStreamManager()->lastScreenshot() != nullptr; }));
  ASSERT_TRUE(member->screenshotStreamManager()->hasPendingTimer());

  setLockState(3);
  // Checked straight after the update, so locking must clear the screenshot and the timer within
  // that call.
  EXPECT_EQ(member->screenshotStreamManager()->lastScreenshot(), nullptr);
  EXPECT_FALSE(member->screenshotStreamManager()->hasPendingTimer());
  ASSERT_FALSE(delegate->framesOf(stream).empty());
  EXPECT_EQ(delegate->framesOf(stream).back().image, nullptr);
  // 5 s is far beyond the 0.7 s spacing, so a poll still scheduled would show up as a second
  // fetch.
  clock.advance(5);
  barrier(proxy);
  EXPECT_EQ(fetches.size(), 1u) << "nothing is fetched while locked";

  // The clock is not advanced here, so the second fetch cannot come from a timer.
  setLockState(1);
  ASSERT_TRUE(waitForFetches(2)) << "unlocking fetches at once";
}

TEST_F(ScreenshotStreamTest, DenialStopsPollingUntilPromptedAndPromptsShowAsStatus) {
  auto stream = member->screenshotStreamWithPreferredWidthPreferredHeightDelegate(100, 100, delegate);
  ASSERT_TRUE(waitForFetches(1));
  // The device asks the student while the fetch runs.
  fetches[0]->postNotificationWithName(LSKOperationDidBeginPromptingForRequestPermissionNotificationName);
  // The prompt changes only the status; the same fetch stays open and is ended further down.
  ASSERT_TRUE(runUntil([&] { return stream->status() == MXKScreenshotStreamStatusPrompting; }));
  fetches[0]->postNotificationWithName(LSKOperationDidEndPromptingForRequestPermissionNotificationName);
  ASSERT_TRUE(runUntil([&] { return stream->status() == MXKScreenshotStreamStatusNormal; }));

  // This error code alone leads to Denied here; the invalid-parameter error at the end leaves the
  // status Normal and sets the retry timer.
  fetches[0]->endOperationWithError(LSKErrorWithCodeAndUserInfo(LSKErrorScreenObservationNeedsConsent));
  ASSERT_TRUE(runUntil([&] { return stream->status() == MXKScreenshotStreamStatusDenied; }));
  EXPECT_EQ(delegate->framesOf(stream).back().image, nullptr);
  clock.advance(5);
  barrier(proxy);
  EXPECT_EQ(fetches.size(), 1u) << "denied: no polling";
  auto late = member->screenshotStreamWithPreferredWidthPreferredHeightDelegate(50, 50, delegate);
  EXPECT_EQ(late->status(), MXKScreenshotStreamStatusDenied) << "a new watcher starts with the member's status";

  // Called on one stream, yet both return to Normal at once, because the status belongs to the
  // member. Polling then resumes without any advance of the clock.
  stream->promptIfNeeded();
  EXPECT_EQ(stream->status(), MXKScreenshotStreamStatusNormal);
  EXPECT_EQ(late->status(), MXKScreenshotStreamStatusNormal);
  ASSERT_TRUE(waitForFetches(2));

  // Another failure only tries again later.
  fetches[1]->endOperationWithError(LSKErrorWithCodeAndUserInfo(LSKErrorInvalidParameter));
  ASSERT_TRUE(runUntil([&] { return member->screenshotStreamManager()->hasPendingTimer(); }));
  EXPECT_EQ(stream->status(), MXKScreenshotStreamStatusNormal);
}

TEST_F(ScreenshotStreamTest, TheLastWatcherLeavingCancelsTheFetch) {
  auto stream = member->screenshotStreamWithPreferredWidthPreferredHeightDelegate(100, 100, delegate);
  ASSERT_TRUE(waitForFetches(1));
  // Fetched while the stream is still alive, so the same manager can be questioned after its last
  // watcher has gone.
  auto manager = member->screenshotStreamManager();
  EXPECT_EQ(manager->streamCount(), 1u);
  // Drops the test's only reference, which must end the stream at once: the count is read with no
  // run loop turn between.
  stream.reset();
  EXPECT_EQ(manager->streamCount(), 0u);
  EXPECT_FALSE(manager->hasOutstandingFetch());
  // The largest size falls back to 0, so the departed watcher's 100x100 does not linger.
  EXPECT_EQ(manager->maxWidth(), 0u);
  // The device's late answer changes nothing.
  if (!fetches[0]->isFinished()) answer(*fetches[0], "late");
  barrier(proxy);
  EXPECT_EQ(manager->lastScreenshot(), nullptr);
  // Looks at the whole list, since the stream that framesOf() would need no longer exists.
  EXPECT_TRUE(delegate->frames.empty());
  // Passes the poll spacing once more to show that neither the cancellation nor the late answer
  // has scheduled another fetch.
  clock.advance(5);
  barrier(proxy);
  EXPECT_EQ(fetches.size(), 1u);
}

}  // namespace screenshot_stream_test
