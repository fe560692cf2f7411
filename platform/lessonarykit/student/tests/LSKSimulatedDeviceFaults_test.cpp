/*
 * Covers the faults a simulated crowd can be given, from their text form to their effect on a
 * connected device. A comma-separated string is parsed into crowd faults, faultsForDevice() picks
 * out the part that applies to one device, and that part goes into the device's configuration
 * before it is made. The device tests then step the manual clock and wait on the main loop after
 * each step, because a fault's timer has to be running before the clock is moved past it. The
 * parser for class addresses is tested here too.
 */
#include <gtest/gtest.h>

#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTError.h"
#include "platform/lessonarykit/values/LSKDeviceNotifications.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/requests/LSKLockRequest.h"
#include "platform/lessonarykit/requests/LSKUnlockRequest.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceFaults.h"
#include "platform/lessonarykit/student/tests/LSKSimulatedDeviceTestSupport.h"

TEST(LSKSimulatedCrowdFaultsTest, ParsesFaultsAndRefusesWhatItCannotRead) {
  struct Row {
    const char* text;
    // For a refused text this is the whole offending part, share included, as the error reports it
    // under kLSKInvalidParameterErrorKey.
    const char* badPart;  // nullptr: accepted
  };
  // The rows pin down the grammar: times are plain positive decimals, so "1e3", "nan" and "-1" are
  // refused; a share is a percentage up to 100 or a whole device number from 1, so "101%", "0" and
  // "1.5" are refused. "refuse" takes "*" but "prompt" does not, and "reject-invitation" takes no
  // value, only a share. Two commas in a row leave an empty part, which is refused as well.
  for (const Row& row : std::vector<Row>{{"", nullptr},
                                         {"slow=2.5", nullptr},
                                         {"slow=2,drop=30@10%,refuse=LSKLockRequest@3,sleep=5,user-change=60,reject-invitation@50%", nullptr},
                                         {"refuse=*", nullptr},
                                         {"switch-apps=20@50%,clock-behind=600@1,clock-ahead=30@2", nullptr},
                                         {"slow-download=4@2", nullptr},
                                         {"prompt=LSKOpenURLRequest@2", nullptr},
                                         {"prompt=*", "prompt=*"},
                                         {"prompt", "prompt"},
                                         {"slow-download", "slow-download"},
                                         {"switch-apps=0", "switch-apps=0"},
                                         {"switch-apps", "switch-apps"},
                                         {"clock-behind=-5", "clock-behind=-5"},
                                         {"slow", "slow"},
                                         {"slow=-1", "slow=-1"},
                                         {"slow=1e3", "slow=1e3"},
                                         {"slow=nan", "slow=nan"},
                                         {"fly=3", "fly=3"},
                                         {"drop=3@101%", "drop=3@101%"},
                                         {"drop=3@0", "drop=3@0"},
                                         {"drop=3@1.5", "drop=3@1.5"},
                                         {"refuse=../x", "refuse=../x"},
                                         {"reject-invitation=yes", "reject-invitation=yes"},
                                         {"slow=1,,sleep=2", ""}}) {
    SCOPED_TRACE(row.text);
    auto faults = LSKSimulatedCrowdFaults::faultsWithString(row.text);
    EXPECT_EQ(faults.ok(), row.badPart == nullptr);
    if (!faults.ok()) {
      EXPECT_EQ(faults.error()->code(), LSKErrorInvalidParameter);
      EXPECT_EQ(PFValue(faults.error()->userInfo())[kLSKInvalidParameterErrorKey], PFValue(row.badPart));
    }
  }
  // Only the refusal of such a long text is checked, not the reason given for it.
  EXPECT_FALSE(LSKSimulatedCrowdFaults::faultsWithString(std::string(5000, 'x')).ok());
  auto download = LSKSimulatedCrowdFaults::faultsWithString("slow-download=4@2");
  ASSERT_TRUE(download.ok());
  // faultsForDevice() counts from 0 while the text counts from 1, so "@2" is index 1 and index 0
  // keeps a delay of 0.
  EXPECT_EQ(download->faultsForDevice(1, 3).downloadDelay, 4.0);
  EXPECT_EQ(download->faultsForDevice(0, 3).downloadDelay, 0.0);
  auto prompt = LSKSimulatedCrowdFaults::faultsWithString("prompt=LSKOpenURLRequest@2");
  ASSERT_TRUE(prompt.ok());
  EXPECT_EQ(prompt->faultsForDevice(1, 3).promptedRequestClasses, std::set<std::string>{"LSKOpenURLRequest"});
  EXPECT_TRUE(prompt->faultsForDevice(0, 3).promptedRequestClasses.empty());
}

TEST(LSKSimulatedCrowdFaultsTest, AShareGoesToThatManyDevicesSpreadOverTheCrowdAndANumberToOne) {
  // Three ways to address devices in one string: a share of the crowd, one numbered device, and no
  // suffix, which means every device.
  auto faults = LSKSimulatedCrowdFaults::faultsWithString("sleep=5@25%,slow=3@7,reject-invitation");
  ASSERT_TRUE(faults.ok());
  std::size_t sleepy = 0;
  std::vector<std::size_t> slow;
  for (std::size_t index = 0; index < 250; ++index) {
    auto device = faults->faultsForDevice(index, 250);
    if (device.sleepAfter) ++sleepy;
    if (device.answerDelay > 0) slow.push_back(index);
    EXPECT_TRUE(device.rejectsInvitations);
  }
  // 250 * 25 / 100 is 62.5, which gives 62 sleepers.
  EXPECT_EQ(sleepy, 62u);  // 25 % of 250, rounded down
  EXPECT_EQ(slow, std::vector<std::size_t>{6});
  // The chosen devices are spread out rather than taken from the front: at 25 % index 0 stays
  // awake and index 3 is among those that sleep.
  EXPECT_TRUE(faults->faultsForDevice(3, 250).sleepAfter);
  EXPECT_FALSE(faults->faultsForDevice(0, 250).sleepAfter);
}

class LSKSimulatedDeviceFaultTest : public LSKSimulatedDeviceFixture {};

TEST_F(LSKSimulatedDeviceFaultTest, ASlowDeviceAnswersOnlyOnceItsDelayHasPassed) {
  LSKSimulatedDevice::Configuration configuration;
  configuration.faults.answerDelay = 3.0;
  auto device = makeDevice(configuration);
  PFErrorRef error;
  // The device is enrolled with an empty list of anchor certificates, and the in-process teacher
  // is still joined.
  ASSERT_TRUE(device->enrollInCourse(teacher->course(), "student-001", {}, &error));
  connect(device);
  // One running operation means the handshake request has arrived and its delay has begun; moving
  // the clock before that would not count towards it.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return device->runningOperationCount() == 1; }));
  auto link = teacher->links.front();
  // The handshake waits for the device too.
  EXPECT_EQ(link->device, nullptr);
  advance(3.0);
  // The first 3 seconds answer the handshake. The count returns to 1 because the next request is
  // now waiting its own 3 seconds, so joining takes two separate advances, 6 seconds in all.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return link->device != nullptr && device->runningOperationCount() == 1; }));
  advance(3.0);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return device->isInClass(); }));
  auto lock = link->client->prepareTaskOperationForRequest(std::make_shared<LSKLockRequest>());
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(lock);
  // The subscription runs on; the lock waits for its delay.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return device->runningOperationCount() == 2; }));
  // At 2.9 of 3 seconds the lock must still be pending; the last 0.1 releases it. The pair of
  // steps shows that the delay is neither skipped nor shortened.
  advance(2.9);
  EXPECT_EQ(device->runningOperationCount(), 2u);
  EXPECT_FALSE(lock->isFinished());
  advance(0.1);
  EXPECT_TRUE(PFRunMainLoopUntil([&] { return lock->isFinished(); }));
  EXPECT_EQ(lock->error(), nullptr);
}

TEST_F(LSKSimulatedDeviceFaultTest, RefusedRequestsFailWithTheDevicesErrorAndTheHandshakeStillWorks) {
  LSKSimulatedDevice::Configuration configuration;
  configuration.faults.refusedRequestClasses = {"*"};
  auto device = makeDevice(configuration);
  // With "*" in force the device still has to get into the class here, which shows that the
  // wildcard leaves joining alone.
  enrolAndConnect(device);
  auto lock = teacher->perform(teacher->links.front(), std::make_shared<LSKLockRequest>());
  EXPECT_EQ(errorDomain(lock), LSKErrorDomain);
  EXPECT_EQ(errorCode(lock), LSKErrorDeclinedByDevice);
  // Read from the device itself rather than from the teacher's record, so it shows that the
  // refused request did not act on the device.
  EXPECT_EQ(device->state().device().lockState(), 1);
}

TEST_F(LSKSimulatedDeviceFaultTest, DropSleepAndUserChangeHappenOnTheirTimeAfterJoining) {
  LSKSimulatedDevice::Configuration configuration;
  // The three times all count from the first join: the drop at 10 seconds, sleep at 20, the change
  // of user at 30. The advances below add up to these marks, with the retry delay in between.
  configuration.faults.dropAfter = 10.0;
  configuration.faults.sleepAfter = 20.0;
  configuration.faults.userChangeAfter = 30.0;
  auto device = makeDevice(configuration);
  enrolAndConnect(device);
  auto first = teacher->links.front();

  advance(10.0);
  // Both ends are awaited: the teacher sees the link break, and the device has begun its retry
  // wait. The clock may move only then, or the retry would be timed from a later moment.
  ASSERT_TRUE(PFRunMainLoopUntil([&] {
    return first->interrupted && connection->state() == LSKSimulatedDeviceConnection::State::WaitingToRetry;
  }));
  advance(LSKSimulatedDeviceConnection::kFirstRetryDelay);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return teacher->links.size() == 2 && device->isInClass(); }));
  auto second = teacher->links.back();
  EXPECT_EQ(connection->connectionCount(), 2u);

  // Only 9 seconds have passed since the second connection, less than sleepAfter, so the reconnect
  // did not restart the timer.
  advance(9.0);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return second->device->screenState() == 0; }));
  advance(10.0);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return second->device->loginState() == 1; }));
  // Changing user passes through a transition state that lasts this long; the guest's identifier
  // is read once it is over.
  advance(LSKSimulatedDeviceState::kDefaultLoginTransitionDuration);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return second->device->loginState() == 0; }));
  EXPECT_EQ(second->device->userIdentifier(), "student-001-guest");
  // Dropped once: the device stays.
  advance(60.0);
  EXPECT_FALSE(second->interrupted);
}

TEST_F(LSKSimulatedDeviceFaultTest, AStudentSwitchingAppsOnAClockBehindLeavesItInTheLog) {
  auto faults = LSKSimulatedCrowdFaults::faultsWithString("switch-apps=20,clock-behind=600@1").value();
  LSKSimulatedDevice::Configuration configuration;
  // Device index 0 of 2 gets the clock fault through "@1"; switch-apps has no suffix and so
  // applies to both devices.
  configuration.faults = faults.faultsForDevice(0, 2);
  EXPECT_EQ(configuration.faults.clockOffset, -600.0);
  EXPECT_EQ(faults.faultsForDevice(1, 2).clockOffset, 0.0);
  // There are two clocks here: now is the time of day the device reads, and advance() drives its
  // timers. They are moved by the same 20 seconds, with now first, so that an event fired by the
  // timer is stamped with the new time.
  double now = 5000.0;
  configuration.clock = [&] { return PFDate(now); };
  auto device = makeDevice(configuration);
  enrolAndConnect(device);
  auto link = teacher->links.front();
  // This refers into the device's own configuration, so the device must outlive it.
  const auto& apps = device->configuration().profile.installedApplications;

  now += 20;
  advance(20.0);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return link->device->primaryOpenApplication() == apps[0].bundleIdentifier; }));
  now += 20;
  advance(20.0);
  // The next app comes to the front and the one before is closed.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return link->device->primaryOpenApplication() == apps[1].bundleIdentifier; }));
  EXPECT_EQ(link->device->allOpenApplications(), (std::vector<std::string>{apps[1].bundleIdentifier}));
  // Each change is in the log, on the device's own clock 10 minutes behind.
  std::vector<double> openAppsDates;
  for (const auto& event : device->state().logEvents())
    if (event->name() == std::string(LSKOpenAppsDidChangeEventName)) openAppsDates.push_back(event->date()->timeIntervalSinceReferenceDate());
  // The first switch opens one app at 5020 - 600 = 4420. The second both opens an app and closes
  // the previous one, so 5040 - 600 = 4440 appears twice.
  EXPECT_EQ(openAppsDates, (std::vector<double>{5020.0 - 600, 5040.0 - 600, 5040.0 - 600}));
  EXPECT_EQ(device->state().now(), PFDate(5040.0 - 600));
  // What the student cannot do changes nothing.
  EXPECT_FALSE(device->state().userOpensApp("org.example.not-installed"));
  // The first app was already closed by the second switch, so there is nothing left to close.
  EXPECT_FALSE(device->state().userClosesApp(apps[0].bundleIdentifier));
}

TEST(LSKClassAddressTest, ReadsHostAndPortAndRefusesAnythingElse) {
  struct Row {
    const char* text;
    const char* host;  // nullptr: refused
    std::uint16_t port;
  };
  // The rows fix what counts as an address: the port is required, lies between 1 and 65535 and has
  // no leading zero. An IPv6 host must stand in brackets, since "::1:80" does not show where the
  // host ends, and brackets are refused around a plain name. Spaces and "@" in the host are
  // refused too.
  for (const Row& row : std::vector<Row>{{"127.0.0.1:4242", "127.0.0.1", 4242},
                                         {"teacher.local:1", "teacher.local", 1},
                                         {"[::1]:65535", "::1", 65535},
                                         {"127.0.0.1", nullptr, 0},
                                         {"127.0.0.1:0", nullptr, 0},
                                         {"127.0.0.1:65536", nullptr, 0},
                                         {"127.0.0.1:042", nullptr, 0},
                                         {":80", nullptr, 0},
                                         {"::1:80", nullptr, 0},
                                         {"[::1]80", nullptr, 0},
                                         {"[host]:80", nullptr, 0},
                                         {"a b:80", nullptr, 0},
                                         {"user@host:80", nullptr, 0}}) {
    SCOPED_TRACE(row.text);
    auto address = LSKClassAddress::addressWithString(row.text);
    ASSERT_EQ(address.has_value(), row.host != nullptr);
    if (!address) continue;
    EXPECT_EQ(address->host, row.host);
    EXPECT_EQ(address->port, row.port);
    // Text made from an address must read back as the same address. For host "::1" that works only
    // if stringValue() puts the brackets back.
    EXPECT_EQ(LSKClassAddress::addressWithString(address->stringValue()), address);
  }
}
