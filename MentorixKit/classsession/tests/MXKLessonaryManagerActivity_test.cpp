// When the class session says the daemon is needed, idle or done: the launch
// and keep-alive exits on the manual clock (through a recording exit), the
// revocation of an app's keep-alive time-outs, and the idle state from the
// screen-blanked notification, the assertions and the devices' lock state.
#include <gtest/gtest.h>

#include "MentorixKit/classsession/MXKLessonaryManager.h"
#include "MentorixKit/classsession/MXKLocalNetworkClassSessionAdvertiser.h"
#include "MentorixKit/classsession/tests/MXKDeviceConnectionTestSupport.h"
#include "MentorixKit/classsession/tests/MXKLessonaryManagerTestSupport.h"
#include "MentorixKit/core/values/MXKDevice.h"
#include "MentorixKit/protocol/MXKApplicationActivityAssertionTimeoutRevocationChannel.h"
#include "MentorixKit/protocol/tests/MXKDaemonTestPrimitives.h"
#include "platform/foundation/testkit/PFManualTimeSource.h"
#include "platform/foundation/PFScreenBlanking.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/discovery/LSKLessonaryServiceConstants.h"
#include "platform/lessonarykit/discovery/testkit/LSKRecordingDiscoveryBackend.h"

using namespace mxk_test;

namespace {

class TestAssertion : public MXKApplicationActivityAssertion {
 public:
  TestAssertion(std::int32_t pid, double keepAlive) : pid_(pid), keepAlive_(keepAlive) {}
  std::int32_t applicationPID() const override { return pid_; }
  PFUUID assertionIdentifier() const override { return identifier_; }
  double keepAliveTimeOut() const override { return keepAlive_; }

 private:
  std::int32_t pid_;
  double keepAlive_;
  PFUUID identifier_ = PFUUID::UUID();
};

class ActivityTest : public ::testing::Test {
 protected:
  void SetUp() override { primitives = MXKTestPrimitives::install(); }
  void TearDown() override { hub.reset(); }

  void makeHub(bool endsProcess) {
    MXKLessonaryManagerActivityConfiguration configuration;
    configuration.endsProcessWhenUnneeded = endsProcess;
    configuration.endProcess = [this](int status) { exits.push_back({clock.clock().now() - start, status}); };
    configuration.screenBlankedNotifyName = screenName;
    hub.reset();
    parts = mxk_hub_test::makeHub(configuration);
    hub = parts.hub;
  }
  std::shared_ptr<const TestAssertion> acquire(std::int32_t pid = 41, double keepAlive = 300) {
    auto assertion = std::make_shared<TestAssertion>(pid, keepAlive);
    EXPECT_TRUE(hub->acquireApplicationActivityAssertion(assertion));
    return assertion;
  }
  void release(const std::shared_ptr<const TestAssertion>& assertion) {
    EXPECT_TRUE(hub->releaseApplicationActivityAssertionWithIdentifier(assertion->assertionIdentifier()));
  }
  // Moves the clock to `seconds` after the start, in one-second steps, each
  // followed by a turn of the main loop (so zero-second exits run too).
  void advanceTo(double seconds) {
    while (clock.clock().now() - start < seconds - 1e-9) {
      clock.advance(std::min(1.0, seconds - (clock.clock().now() - start)));
      PFRunLoop::main().runPending();
    }
    PFRunLoop::main().runPending();
  }
  void setScreenBlanked(bool blanked) {
    ASSERT_EQ(PFPostScreenBlanked(blanked, screenName.c_str()), PFNotify::StatusOK);
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return hub->isScreenBlanked() == blanked; }));
  }

  PFTestHome home;
  PFScopedManualClock clock;
  const double start = clock.clock().now();
  std::shared_ptr<MXKTestPrimitives> primitives;
  std::string screenName = "com.vorel.test.screen-blanked";
  std::vector<std::pair<double, int>> exits;
  mxk_hub_test::HubParts parts;
  std::shared_ptr<MXKLessonaryManager> hub;
};

using Exits = std::vector<std::pair<double, int>>;

TEST_F(ActivityTest, TheDesktopDaemonEndsAtLaunchTimeOutOnlyWhenNoAppCame) {
  makeHub(true);
  advanceTo(299);
  EXPECT_TRUE(exits.empty());
  advanceTo(300);
  EXPECT_EQ(exits, (Exits{{300, 0}}));

  // An app that came, even one that has left again, cancels the launch exit
  // (its own keep-alive counts instead).
  exits.clear();
  makeHub(true);
  advanceTo(310);
  auto assertion = acquire(41, 1000);
  advanceTo(320);
  release(assertion);
  advanceTo(1319);
  EXPECT_TRUE(exits.empty());
  advanceTo(1320);
  EXPECT_EQ(exits, (Exits{{1320, 0}}));
}

TEST_F(ActivityTest, OnlyTheLastKeepAliveEndsTheProcessAndNeverWhileAnAppHoldsAnAssertion) {
  makeHub(true);
  auto first = acquire(41, 300.9);  // whole seconds: 300
  auto second = acquire(42, 300);
  release(first);
  advanceTo(100);
  release(second);
  advanceTo(399);
  EXPECT_TRUE(exits.empty()) << "the first release's exit found another pending";
  advanceTo(400);
  EXPECT_EQ(exits, (Exits{{400, 0}}));

  // A new assertion during the keep-alive keeps the process; its own
  // release starts the time again.
  exits.clear();
  makeHub(true);
  auto third = acquire(41, 300);
  release(third);
  advanceTo(500);
  auto fourth = acquire(41, 60);
  advanceTo(900);
  EXPECT_TRUE(exits.empty());
  release(fourth);
  advanceTo(959);
  EXPECT_TRUE(exits.empty());
  advanceTo(960);
  EXPECT_EQ(exits, (Exits{{960, 0}}));
}

TEST_F(ActivityTest, ARevokedAppsReleaseKeepsTheDaemonNoLonger) {
  makeHub(true);
  auto revoked = acquire(41, 300);
  auto other = acquire(42, 300);
  // Through the system-wide channel, as the app revokes.
  MXKApplicationActivityAssertionTimeoutRevocationChannel().publishTimeoutRevocationForPID(41);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return hub->activityAssertionTable().count() == 1; }));
  EXPECT_EQ(hub->activityAssertionCount(), 2);

  release(other);
  advanceTo(50);
  release(revoked);
  advanceTo(51);
  EXPECT_TRUE(exits.empty()) << "the other app's keep-alive still runs";
  advanceTo(300);
  EXPECT_EQ(exits, (Exits{{300, 0}}));

  // Alone, a revoked release ends the process at the next turn.
  exits.clear();
  makeHub(true);
  advanceTo(400);
  auto alone = acquire(43, 300);
  hub->revokeTimeOutsForPID(43);
  release(alone);
  PFRunLoop::main().runPending();
  EXPECT_EQ(exits, (Exits{{400, 0}}));
}

TEST_F(ActivityTest, ElsewhereThanTheDesktopAndOnABadReleaseNothingEndsTheProcess) {
  makeHub(false);
  auto assertion = acquire();
  EXPECT_TRUE(hub->adminApplicationIsActive());
  release(assertion);
  EXPECT_FALSE(hub->adminApplicationIsActive());
  advanceTo(5000);
  EXPECT_TRUE(exits.empty());

  // A release nobody acquired comes from a client: answered, not fatal, and
  // it arms no exit.
  makeHub(true);
  PFErrorRef error;
  EXPECT_FALSE(hub->releaseApplicationActivityAssertionWithIdentifier(PFUUID::UUID(), &error));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), 2);
  EXPECT_EQ(hub->activityAssertionCount(), 0);
  EXPECT_FALSE(hub->releaseInternalActivityAssertion(&error));
  EXPECT_EQ(hub->internalActivityAssertionCount(), 0);
  advanceTo(5299);
  EXPECT_TRUE(exits.empty());
  advanceTo(5300);
  EXPECT_EQ(exits.size(), 1u) << "the launch exit still stands";
}

class IdleTest : public ActivityTest {
 protected:
  void SetUp() override {
    ActivityTest::SetUp();
    makeHub(false);
    advertiser = hub->localNetworkAdvertiser();
  }
  void TearDown() override {
    for (const auto& device : devices) device->dropConnections();
    ActivityTest::TearDown();
    PFPostScreenBlanked(false, screenName.c_str());
  }
  // A class of one student whose device reports these properties, connected
  // to the hub over an in-process pair (or, as a relay connection would
  // come, through a task client of a relay transport).
  void startClass() {
    parts.addStudent("s-ivy");
    course = parts.addCourse("Physics", {"s-ivy", "s-jo"});
    PFErrorRef error;
    ASSERT_TRUE(hub->setActiveCourseIdentifier(course->courseIdentifier(), &error)) << PFVerboseDescription(error);
  }
  std::shared_ptr<ScriptedDevice> connectDevice(const std::string& identifier, const std::string& student,
                                                PFValue::Dictionary extra = {}, bool overRelay = false) {
    auto device = mxk_hub_test::connectScriptedDevice(*hub, identifier, student, overRelay, extra);
    devices.push_back(device);
    return device;
  }
  bool online(const std::string& identifier) {
    return PFRunMainLoopUntil([&] { return hub->onlineConnectionManagerForDeviceIdentifier(identifier) != nullptr; });
  }

  std::shared_ptr<MXKLocalNetworkClassSessionAdvertiser> advertiser;
  std::shared_ptr<MXKCourse> course;
  std::vector<std::shared_ptr<ScriptedDevice>> devices;
};

TEST_F(IdleTest, TheScreenBlankedForTheIdleTimeOutMakesTheClassIdleUntilItComesBack) {
  setScreenBlanked(true);
  advanceTo(119);
  EXPECT_FALSE(hub->isIdle());
  advanceTo(120);
  EXPECT_TRUE(hub->isIdle());
  EXPECT_TRUE(advertiser->isIdle());

  setScreenBlanked(false);
  EXPECT_FALSE(hub->isIdle());
  EXPECT_FALSE(advertiser->isIdle());

  // Blanked again: the time-out counts anew.
  setScreenBlanked(true);
  advanceTo(200);
  EXPECT_FALSE(hub->isIdle());
  advanceTo(241);
  EXPECT_TRUE(hub->isIdle());

  // Any assertion wakes it.
  auto assertion = acquire();
  EXPECT_FALSE(hub->isIdle());
  release(assertion);
  EXPECT_TRUE(hub->isIdle()) << "the screen is still blanked past the time-out";
  hub->acquireInternalActivityAssertion();
  EXPECT_FALSE(hub->isIdle());
  EXPECT_TRUE(hub->releaseInternalActivityAssertion());
}

TEST_F(IdleTest, ALockedDeviceKeepsTheClassAwake) {
  struct Case {
    std::int64_t lockState;
    bool appLocked;
    bool idles;
  } cases[] = {{3, false, false}, {0, true, false}, {1, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "lock state " << c.lockState << " app locked " << c.appLocked);
    makeHub(false);
    startClass();
    connectDevice("device-1", "s-ivy", {{LSKDeviceLockStateKey, PFValue(c.lockState)},
                                        {LSKDeviceAppLockedKey, PFValue(c.appLocked)}});
    ASSERT_TRUE(online("device-1"));
    setScreenBlanked(true);
    advanceTo(clock.clock().now() - start + 1000);
    EXPECT_EQ(hub->isIdle(), c.idles);
    setScreenBlanked(false);
    for (const auto& device : devices) device->dropConnections();
    devices.clear();
  }
}

TEST_F(IdleTest, AZeroIdleTimeOutNeverIdles) {
  primitives->defaults->setObjectForKey(PFValue(0.0), "ApplicationIdleTimeout");
  setScreenBlanked(true);
  advanceTo(10000);
  EXPECT_FALSE(hub->isIdle());
}

TEST_F(IdleTest, TurningIdleDropsLocalConnectionsAndKeepsRelayOnes) {
  startClass();
  parts.addStudent("s-jo");
  connectDevice("local-1", "s-ivy");
  connectDevice("relay-1", "s-jo", {}, true);
  ASSERT_TRUE(online("local-1"));
  ASSERT_TRUE(online("relay-1"));
  auto relay = hub->onlineConnectionManagerForDeviceIdentifier("relay-1");
  EXPECT_EQ(relay->transportType(), MXKDeviceTransportTypeRelay);

  setScreenBlanked(true);
  advanceTo(120);
  ASSERT_TRUE(hub->isIdle());
  EXPECT_TRUE(advertiser->isIdle()) << "the beacon says so";
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return !hub->onlineConnectionManagerForDeviceIdentifier("local-1"); }));
  EXPECT_EQ(parts.delegate->count("gone local-1"), 1u);
  EXPECT_EQ(relay->stateName(), MXKDeviceConnectionStateAccepted);
  EXPECT_EQ(hub->onlineConnectionManagerForDeviceIdentifier("relay-1"), relay);
}

}  // namespace

// A class run from the tool holds no app assertion: the desktop daemon
// keeps it through the launch and keep-alive exits, and once it ends with
// no app left the daemon ends 300 s later unless an app or a class comes.
class RunningClassTest : public IdleTest {
 protected:
  void SetUp() override {
    IdleTest::SetUp();
    makeHub(true);
    setScreenBlanked(false);
  }
  void runClassWithDevice(const std::string& identifier) {
    startClass();
    connectDevice(identifier, "s-ivy");
    ASSERT_TRUE(online(identifier));
  }
  void endClass() {
    PFErrorRef error;
    ASSERT_TRUE(hub->setActiveCourseIdentifier(nullptr, &error)) << PFVerboseDescription(error);
    for (const auto& device : devices) device->dropConnections();
    devices.clear();
  }
};

TEST_F(RunningClassTest, AClassWithDevicesOutlivesTheLaunchExitAndItsEndArmsTheExitAgain) {
  runClassWithDevice("device-1");
  advanceTo(300);
  advanceTo(600);
  EXPECT_TRUE(exits.empty());
  EXPECT_NE(hub->onlineConnectionManagerForDeviceIdentifier("device-1"), nullptr) << "the class still runs";

  endClass();
  advanceTo(899);
  EXPECT_TRUE(exits.empty());
  advanceTo(900);
  EXPECT_EQ(exits, (Exits{{900, 0}}));

  // A new class before that time keeps the daemon again, and so does an app.
  exits.clear();
  makeHub(true);
  const double launched = clock.clock().now() - start;
  runClassWithDevice("device-2");
  advanceTo(launched + 400);
  endClass();
  advanceTo(launched + 500);
  runClassWithDevice("device-3");
  advanceTo(launched + 800);
  EXPECT_TRUE(exits.empty()) << "the exit the first class's end armed found a class running";
  endClass();
  advanceTo(launched + 1000);
  auto assertion = acquire(41, 100);
  advanceTo(launched + 1500);
  EXPECT_TRUE(exits.empty()) << "an app holds an assertion";
  release(assertion);
  advanceTo(launched + 1599);
  EXPECT_TRUE(exits.empty());
  advanceTo(launched + 1600);
  ASSERT_EQ(exits.size(), 1u) << "the app's keep-alive counts once it leaves";
  EXPECT_DOUBLE_EQ(exits.front().first, launched + 1600);
}

TEST_F(RunningClassTest, TheKeepAliveNeverEndsARunningClassAndALaunchExitToComeKeepsItsTime) {
  auto assertion = acquire(41, 300);
  runClassWithDevice("device-1");
  advanceTo(10);
  release(assertion);
  advanceTo(310);
  advanceTo(610);
  EXPECT_TRUE(exits.empty());
  EXPECT_NE(hub->onlineConnectionManagerForDeviceIdentifier("device-1"), nullptr);
  endClass();
  advanceTo(909);
  EXPECT_TRUE(exits.empty());
  advanceTo(910);
  EXPECT_EQ(exits, (Exits{{910, 0}}));

  // A class that ends before the launch exit leaves it at 300 s after launch.
  exits.clear();
  makeHub(true);
  const double launched = clock.clock().now() - start;
  runClassWithDevice("device-2");
  advanceTo(launched + 100);
  endClass();
  advanceTo(launched + 299);
  EXPECT_TRUE(exits.empty());
  advanceTo(launched + 300);
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_DOUBLE_EQ(exits.front().first, launched + 300);
}
