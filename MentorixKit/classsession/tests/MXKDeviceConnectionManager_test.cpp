// A device connection as the class-session hub sees it: identified by its
// properties, accepted, followed through its changes and its notifications,
// and ended; and what the manager refuses from a device.
#include <gtest/gtest.h>

#include "MentorixKit/classsession/MXKClientCapabilities.h"
#include "MentorixKit/classsession/tests/MXKDeviceConnectionTestSupport.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseBackground.h"
#include "MentorixKit/catalog/MXKCourseCatalog.h"
#include "MentorixKit/catalog/MXKCourseMascot.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "platform/foundation/PFKeyedArchiver.h"
#include "platform/foundation/PFKeyedUnarchiver.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/testkit/PFManualTimeSource.h"
#include "platform/foundation/PFNotificationCenter.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTKeyedArchiverAdditions.h"
#include "platform/kestrix/KXTRemoteTransport.h"
#include "platform/kestrix/KXTTCPListener.h"
#include "platform/lessonarykit/values/LSKDeviceNotifications.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/requests/LSKSetCourseMascotAndColorRequest.h"
#include "platform/lessonarykit/requests/LSKLockRequest.h"
#include "platform/lessonarykit/requests/LSKSetUserImageRequest.h"
#include "platform/lessonarykit/requests/LSKSetUserImageResultObject.h"
#include "platform/lessonarykit/student/LSKSimulatedDevice.h"

using namespace mxk_test;

namespace {

// Runs the manager against a full simulated device over an in-process transport. The scripted
// fixture further down is for reports and failures that such a device would not produce on
// request.
class SimulatedDeviceConnectionTest : public ConnectionTest {
 protected:
  // Gives each device a home directory of its own, numbered from device-1, so two devices in one
  // test share no stored state. With enrolled set to false the device has no record of the course,
  // which is how a test gets a device that does not know the teacher.
  std::shared_ptr<LSKSimulatedDevice> makeDevice(bool enrolled = true,
                                                 LSKSimulatedDeviceProfile profile = LSKSimulatedDeviceProfile::tabletProfile(1)) {
    LSKSimulatedDevice::Configuration configuration;
    configuration.profile = std::move(profile);
    configuration.timers = std::make_shared<LSKRunLoopTimerPrimitives>();
    auto made = LSKSimulatedDevice::deviceWithHome(home.path() + "/device-" + std::to_string(++devices), configuration);
    // An EXPECT and not an ASSERT, because a gtest ASSERT can stand only in a function that
    // returns void.
    EXPECT_TRUE(made.ok());
    auto device = made.value();
    if (enrolled) {
      EXPECT_TRUE(device->enrollInCourse(session->groupIdentifier(), "student-001", {}));
    }
    return device;
  }
  // Makes both ends of one connection and gives one to each side. It returns before the two have
  // finished talking, so callers wait for the outcome they need.
  void connect(const std::shared_ptr<LSKSimulatedDevice>& device, const MXKDeviceConnectionManagerRef& manager) {
    std::shared_ptr<KXTInProcessTransport> teacherEnd, deviceEnd;
    KXTInProcessTransport::makePair(&teacherEnd, &deviceEnd);
    device->serveConnection(deviceEnd);
    manager->connectWithTransport(teacherEnd);
  }

  PFTestHome home;
  PFScopedManualClock clock;
  int devices = 0;
};

}  // namespace

TEST_F(SimulatedDeviceConnectionTest, ADeviceIsIdentifiedAcceptedFollowedAndEnds) {
  auto device = makeDevice();
  auto manager = makeManager();
  EXPECT_EQ(manager->stateName(), MXKDeviceConnectionStateNotConnected);
  // The hello tells the device which class this is and who teaches it.
  const PFValue hello(manager->client()->userInfo());
  // Read before any transport exists: the user info is already filled in when the manager has been
  // made.
  EXPECT_EQ(hello[LSKTaskClientSessionIdentifierUserInfoKey], PFValue(session->stringValue()));
  EXPECT_EQ(hello[LSKTaskClientSessionTokenUserInfoKey], PFValue("token-1"));
  EXPECT_EQ(hello[LSKTaskClientMentorixIdentifierUserInfoKey], PFValue("teacher-1"));

  connect(device, manager);
  // Waits on the device's own view, so it covers the whole way round: the manager identifies the
  // device, the owner accepts, and the acceptance reaches the device.
  ASSERT_TRUE(waitFor([&] { return device->isInClass(); }));
  EXPECT_EQ(owner->events, (std::vector<std::string>{"connect", "accept"}));
  EXPECT_EQ(manager->stateName(), MXKDeviceConnectionStateAccepted);
  ASSERT_NE(manager->device(), nullptr);
  EXPECT_EQ(manager->device()->identifier(), device->identifier());
  EXPECT_EQ(manager->device()->name(), device->state().device().name());
  EXPECT_EQ(manager->transportType(), MXKDeviceTransportTypeNone);  // in-process: neither network nor relay
  EXPECT_TRUE(PFValue(manager->client()->userInfo())[LSKTaskClientMentorixDisallowsLessonarySendletOverLocalNetworkKey]
                  == PFValue(true));

  // A change on the device reaches a new record; the one handed out stays.
  auto before = manager->device();
  const auto screenBefore = before->screenState();
  // Asks for the opposite of the reported state, with 0 taken as off, so there is a real change to
  // report whichever way the device started.
  device->state().setScreenOn(screenBefore == 0);
  ASSERT_TRUE(waitFor([&] { return owner->count("update") == 1; }));
  EXPECT_NE(manager->device(), before);
  EXPECT_EQ(before->screenState(), screenBefore);
  EXPECT_EQ(manager->device()->screenState(), device->state().device().screenState());

  // Requests go through the manager.
  auto lock = manager->operationForRequest(std::make_shared<LSKLockRequest>());
  // The manager only builds the operation; it starts once the caller has put it on a queue.
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(lock);
  ASSERT_TRUE(waitFor([&] { return lock->isFinished(); }));
  EXPECT_EQ(lock->error(), nullptr);

  // The device goes: the owner disconnects, then invalidates.
  device->dropConnections();
  // A dropped connection is reported as an interruption and the manager does not clean up by
  // itself. The state carries the error until the owner disconnects.
  ASSERT_TRUE(waitFor([&] { return owner->count("interrupt") == 1; }));
  EXPECT_EQ(manager->currentState()->errorDomain(), KXTErrorDomain);
  manager->disconnect();
  // The owner hears of the disconnection and of the invalidation later than the calls that cause
  // them, so each is waited for before the next step.
  ASSERT_TRUE(waitFor([&] { return owner->count("disconnect") == 1; }));
  EXPECT_EQ(manager->stateName(), MXKDeviceConnectionStateNotConnected);
  manager->invalidate();
  ASSERT_TRUE(waitFor([&] { return owner->count("invalidate") == 1; }));
  EXPECT_EQ(manager->stateName(), MXKDeviceConnectionStateInvalidated);
  const auto state = manager->currentState();
  EXPECT_EQ(state->name(), MXKDeviceConnectionStateInvalidated);
  // The identifier outlives the connection, so the final state still tells which device it was
  // about.
  EXPECT_EQ(state->deviceIdentifier(), device->identifier());
  // Final: nothing moves it any more.
  manager->invalidateWithError(MXKError(1));
  manager->accept();
  // Lets pending work run out first; otherwise a second report still on its way would be missed by
  // the count below.
  EXPECT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(manager->stateName(), MXKDeviceConnectionStateInvalidated);
  EXPECT_EQ(owner->count("invalidate"), 1u);
}

TEST_F(SimulatedDeviceConnectionTest, ARejectedDeviceCanBeAcceptedLaterAndLeavesWithoutADisconnectReport) {
  owner->acceptsDevices = false;
  auto device = makeDevice();
  auto manager = makeManager();
  connect(device, manager);
  ASSERT_TRUE(waitFor([&] { return owner->count("connect") == 1; }));
  // With an owner that does not accept at once, the manager stays in Processing, already connected
  // and identified, until accept or reject is called.
  EXPECT_EQ(manager->stateName(), MXKDeviceConnectionStateProcessing);
  EXPECT_FALSE(device->isInClass());
  manager->reject();
  EXPECT_EQ(manager->stateName(), MXKDeviceConnectionStateRejected);
  // A rejection is not final: the connection is still up, so the same manager can go from Rejected
  // to Accepted.
  manager->accept();
  ASSERT_TRUE(waitFor([&] { return device->isInClass(); }));
  manager->reject();
  manager->disconnect();
  // Waits for the state and not for an event, because a disconnection that follows a rejection
  // gives the owner none.
  ASSERT_TRUE(waitFor([&] { return manager->stateName() == MXKDeviceConnectionStateNotConnected; }));
  // The comparison takes in the whole list, so an added disconnect report would fail it as well as
  // a missing or misplaced one.
  EXPECT_EQ(owner->events, (std::vector<std::string>{"connect", "reject", "accept", "reject"}));
  manager->invalidate();
  ASSERT_TRUE(waitFor([&] { return owner->count("invalidate") == 1; }));
}

TEST_F(SimulatedDeviceConnectionTest, ADeviceThatDoesNotKnowTheTeacherIsHandedOnAsAFailingClient) {
  auto device = makeDevice(/*enrolled=*/false);
  auto manager = makeManager();
  connect(device, manager);
  ASSERT_TRUE(waitFor([&] { return owner->count("failing client") == 1; }));
  // The owner gets the client itself along with the identifier of the device's current user. This
  // takes the place of an interruption, and no device record is made.
  EXPECT_EQ(owner->failingClient, manager->client());
  EXPECT_EQ(owner->failingIdentifier, device->state().currentUserBaseIdentifier());
  EXPECT_EQ(owner->count("interrupt"), 0u);
  EXPECT_EQ(manager->device(), nullptr);
  manager->invalidate();
  ASSERT_TRUE(waitFor([&] { return owner->count("invalidate") == 1; }));
}

TEST_F(SimulatedDeviceConnectionTest, TheTeacherImagePushRunsOneAtATimeAndHandsBackTheDevicesIdentifier) {
  auto device = makeDevice();
  auto manager = makeManager();
  connect(device, manager);
  ASSERT_TRUE(waitFor([&] { return device->isInClass(); }));
  auto mentorix = std::make_shared<MXKStudent>("teacher-1");
  mentorix->setImageData(PFData{0x89, 'P', 'N', 'G', 1, 2, 3});
  std::vector<std::optional<std::string>> identifiers;
  int secondCalls = 0;
  manager->pushUpdatedMentorix(mentorix, [&](const std::optional<std::string>& identifier) { identifiers.push_back(identifier); });
  // Comes while the first push is still running, so it is dropped and not queued, and its
  // completion is not called. A caller cannot count on the completion to learn that a push was
  // skipped.
  manager->pushUpdatedMentorix(mentorix, [&](const std::optional<std::string>&) { ++secondCalls; });
  ASSERT_TRUE(waitFor([&] { return identifiers.size() == 1; }));
  EXPECT_TRUE(identifiers.front().has_value());
  // After the first has ended the next one runs.
  manager->pushUpdatedMentorix(mentorix, [&](const std::optional<std::string>& identifier) { identifiers.push_back(identifier); });
  // A second identifier shows that the end of the first push cleared the way for another.
  ASSERT_TRUE(waitFor([&] { return identifiers.size() == 2; }));
  // Gives a late call of the dropped completion its chance to show up before the count is checked.
  EXPECT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(secondCalls, 0);
  manager->invalidate();
  ASSERT_TRUE(waitFor([&] { return owner->count("invalidate") == 1; }));
}

// --- What a device may not do -------------------------------------------------

class ScriptedDeviceConnectionTest : public ConnectionTest {
 protected:
  // The properties have to be set before the device is served, since the manager fetches them as
  // soon as it is connected. The manager comes back with that fetch still under way, so each test
  // waits for the stage it needs.
  MXKDeviceConnectionManagerRef connectedManager(PFValue::Dictionary properties) {
    device->properties = std::move(properties);
    auto manager = makeManager();
    device->serve(manager);
    return manager;
  }
  std::shared_ptr<ScriptedDevice> device = ScriptedDevice::make();
};

TEST_F(ScriptedDeviceConnectionTest, ADeviceCannotSetTheClassSessionsOwnFieldsOrChangeItsIdentifier) {
  auto manager = connectedManager({{"identifier", PFValue("device-1")}, {"name", PFValue("Tablet")}});
  // Waits for the subscription because a notification posted by the device reaches the manager
  // through it. The test also expects the record to exist by then.
  ASSERT_TRUE(waitFor([&] { return device->openSubscriptionCount() == 1; }));
  ASSERT_NE(manager->device(), nullptr);

  // One report mixes fields a device may not set, a value of the wrong kind and a good value, to
  // show that each field is judged by itself and a bad one does not sink the rest.
  device->post(LSKDevicePropertiesDidChangeNotificationName,
               {{"transportType", PFValue(2)},
                {"authorizing", PFValue(true)},
                {"identifier", PFValue("someone-else")},
                {"batteryLevel", PFValue("full")},  // wrong kind
                {"name", PFValue("Renamed")}});
  ASSERT_TRUE(waitFor([&] { return owner->count("update") == 1; }));
  const auto& record = *manager->device();
  EXPECT_EQ(record.transportType(), MXKDeviceTransportTypeNone);
  EXPECT_FALSE(record.isAuthorizing());
  EXPECT_EQ(record.identifier(), "device-1");
  // The text "full" is not taken as a number, so the level stays at the -1.0 of a record that has
  // had no battery report.
  EXPECT_EQ(record.batteryLevel(), -1.0);
  EXPECT_EQ(record.name(), "Renamed");  // the rest of the change applies

  // A cleared value clears; the identifier cannot be cleared.
  device->post(LSKDevicePropertiesDidChangeNotificationName, {{"name", PFValue()}, {"identifier", PFValue()}});
  // The report with both fields cleared still counts as one update: the name goes to no value
  // while the identifier is left alone.
  ASSERT_TRUE(waitFor([&] { return owner->count("update") == 2; }));
  EXPECT_EQ(manager->device()->name(), std::nullopt);
  EXPECT_EQ(manager->device()->identifier(), "device-1");
  manager->invalidate();
}

// A report changes the record: one held elsewhere (a state being sent, a
// list's snapshot) keeps the values it was taken with, and the manager's
// record has every report, whether or not another holds it.
TEST_F(ScriptedDeviceConnectionTest, AReportLeavesARecordHeldElsewhereAsItWas) {
  auto manager = connectedManager({{"identifier", PFValue("device-1")}, {"name", PFValue("Tablet")}});
  ASSERT_TRUE(waitFor([&] { return device->openSubscriptionCount() == 1; }));
  // Holding this reference is the point of the test: the manager has to leave this object as it is
  // and show the new values in its own record.
  const MXKDeviceRef held = manager->device();
  ASSERT_NE(held, nullptr);

  device->post(LSKDevicePropertiesDidChangeNotificationName, {{"name", PFValue("Renamed")}});
  ASSERT_TRUE(waitFor([&] { return owner->count("update") == 1; }));
  EXPECT_EQ(held->name(), "Tablet");
  EXPECT_EQ(manager->device()->name(), "Renamed");

  // With nothing else holding it, the record still takes each report.
  for (const char* name : {"Second", "Third"}) {
    device->post(LSKDevicePropertiesDidChangeNotificationName, {{"name", PFValue(name)}});
    // Waits for the name itself, so a report that was counted but not applied would not pass.
    // Nothing here keeps the record between rounds, unlike the first report.
    ASSERT_TRUE(waitFor([&, name] { return manager->device()->name() == name; })) << name;
    EXPECT_EQ(manager->device()->identifier(), "device-1");
  }
  // Three reports later the held record still has the name it was taken with.
  EXPECT_EQ(held->name(), "Tablet");
  manager->invalidate();
}

TEST_F(ScriptedDeviceConnectionTest, ADeviceWithoutAnIdentifierIsInvalidAndGetsNoRecord) {
  const std::vector<PFValue::Dictionary> reports = {
      {{"name", PFValue("Tablet")}},
      {{"identifier", PFValue("")}, {"name", PFValue("Tablet")}},
  };
  for (const auto& report : reports) {
    // Both rounds share one owner, so what the first one recorded has to go before the counts of 1
    // below can hold again.
    owner->events.clear();
    owner->errors.clear();
    auto manager = connectedManager(report);
    ASSERT_TRUE(waitFor([&] { return owner->count("interrupt") == 1; }));
    ASSERT_EQ(owner->errors.size(), 1u);
    EXPECT_EQ(owner->errors.front()->domain(), MXKErrorDomain);
    EXPECT_EQ(owner->errors.front()->code(), MXKErrorCodeInvalidDevice);
    EXPECT_EQ(manager->device(), nullptr);
    EXPECT_EQ(owner->count("connect"), 0u);
    manager->invalidate();
    // Waiting for the end of this manager keeps its last events out of the next round's lists.
    ASSERT_TRUE(waitFor([&] { return owner->count("invalidate") == 1; }));
  }
}

TEST_F(ScriptedDeviceConnectionTest, AFailedFetchIsAnInterruptionWithItsError) {
  // Makes the device answer the fetch with an error, so no properties arrive and the empty
  // dictionary below is not used.
  device->fetchError = KXTErrorWithCodeAndUserInfo(KXTErrorNoHandler);
  auto manager = connectedManager({});
  ASSERT_TRUE(waitFor([&] { return owner->count("interrupt") == 1; }));
  // The owner gets the error of the fetch with its own code, not one put in its place by the
  // manager.
  EXPECT_EQ(owner->errors.front()->code(), KXTErrorNoHandler);
  EXPECT_EQ(manager->stateName(), MXKDeviceConnectionStateProcessing);  // the owner decides
  manager->invalidate();
}

TEST_F(ScriptedDeviceConnectionTest, NotificationsWaitForTheRecordAndGoOutInOrderWithIt) {
  // Leaves the accepting to the test, so that there is a stretch in which the record exists but
  // the device is not yet accepted.
  owner->acceptsDevices = false;
  std::vector<std::pair<std::string, std::shared_ptr<PFObject>>> posted;
  auto observation = PFNotificationCenter::defaultCenter().addObserverForName(
      "", nullptr, nullptr, [&](const PFNotification& notification) {
        // Searching backwards from position 0 is a starts-with test. It keeps the manager's and
        // the platform's own notifications out of the list.
        if (notification.name.rfind("Device.", 0) == 0) posted.emplace_back(notification.name, notification.object);
      });
  // Has to be set before the device is served: the held fetch is what makes the notifications
  // below arrive ahead of the record.
  device->holdsFetch = true;
  device->properties = {{"identifier", PFValue("device-1")}};
  auto manager = makeManager();
  device->serve(manager);
  ASSERT_TRUE(waitFor([&] { return device->heldFetch != nullptr; }));
  device->post("Device.first", {{"n", PFValue(1)}});
  device->post(LSKDevicePropertiesDidChangeNotificationName, {{"name", PFValue("Early")}});  // no record: dropped
  device->post("Device.second");
  // Three were posted and two are held. The property report is not queued, since it changes a
  // record and is not passed on as a device notification.
  ASSERT_TRUE(waitFor([&] { return manager->queuedNotificationCount() == 2; }));
  device->releaseFetch();
  ASSERT_TRUE(waitFor([&] { return owner->count("connect") == 1; }));
  // No name shows that the early report was dropped for good and not applied once the record had
  // been made.
  EXPECT_EQ(manager->device()->name(), std::nullopt);
  // Being identified is not enough to let the queue go; the notifications stay held until the
  // device is accepted.
  EXPECT_TRUE(posted.empty());

  // The hub accepts and lets them go; later ones go out at once.
  manager->accept();
  // Called after accept, since this call sends the queue out only when the state allows it.
  manager->postQueuedNotificationsIfPossible();
  device->post("Device.third");
  // Two from the queue and one that came after it. The order checked below means the late one must
  // not overtake those held.
  ASSERT_TRUE(waitFor([&] { return posted.size() == 3; }));
  EXPECT_EQ(posted[0].first, "Device.first");
  EXPECT_EQ(posted[1].first, "Device.second");
  EXPECT_EQ(posted[2].first, "Device.third");
  // The object of the first notification is the device's record, although that record did not
  // exist when the device posted it.
  auto record = std::dynamic_pointer_cast<MXKDevice>(posted[0].second);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->identifier(), "device-1");
  manager->invalidate();
}

TEST_F(ScriptedDeviceConnectionTest, ADisconnectionDropsTheHeldNotifications) {
  device->fetchError = KXTErrorWithCodeAndUserInfo(KXTErrorNoHandler);  // never identified
  auto manager = connectedManager({});
  ASSERT_TRUE(waitFor([&] { return owner->count("interrupt") == 1; }));
  device->post("Device.held");
  ASSERT_TRUE(waitFor([&] { return manager->queuedNotificationCount() == 1; }));
  // With the one already held, this posts eleven more than the queue takes: for a limit of N, 1 +
  // N + 10.
  for (std::size_t i = 0; i < MXKDeviceConnectionManager::kMaximumQueuedNotifications + 10; ++i) device->post("Device.flood");
  ASSERT_TRUE(waitFor([&] { return manager->queuedNotificationCount() == MXKDeviceConnectionManager::kMaximumQueuedNotifications; }));
  EXPECT_TRUE(PFRunMainLoopUntilIdle());
  // Checked again once everything has arrived: the queue reached its limit and stayed there, so
  // the surplus was dropped and did not make it grow.
  EXPECT_EQ(manager->queuedNotificationCount(), MXKDeviceConnectionManager::kMaximumQueuedNotifications);
  manager->disconnect();
  // Both conditions are waited for together, because the state and the queue are expected to
  // settle on the disconnection but not at the moment of the call.
  ASSERT_TRUE(waitFor([&] { return manager->stateName() == MXKDeviceConnectionStateNotConnected && manager->queuedNotificationCount() == 0; }));
  manager->invalidate();
}

TEST_F(ScriptedDeviceConnectionTest, AReconnectingDeviceGoesOnWithTheOldManagerAndTheNewOneEnds) {
  auto old = connectedManager({{"identifier", PFValue("device-1")}});
  ASSERT_TRUE(waitFor([&] { return device->openSubscriptionCount() == 1; }));
  device->dropConnections();
  ASSERT_TRUE(waitFor([&] { return owner->count("interrupt") == 1; }));
  // The old manager is kept after this and not invalidated: an invalidated one is final and could
  // not take the device back.
  old->disconnect();
  ASSERT_TRUE(waitFor([&] { return owner->count("disconnect") == 1; }));

  // The device comes back on a new connection, which a fresh manager takes
  // and identifies; the old manager adopts it.
  auto fresh = makeManager();
  // An owner of its own keeps the fresh manager's events apart from the old one's, and with
  // accepting off the fresh manager has identified the device but not taken it into the class when
  // the old one adopts the connection.
  auto freshOwner = std::make_shared<RecordingConnectionOwner>();
  freshOwner->acceptsDevices = false;
  // Set before the device is served, so that the connect report already goes to this owner.
  fresh->setDelegate(freshOwner);
  device->serve(fresh);
  ASSERT_TRUE(waitFor([&] { return freshOwner->count("connect") == 1; }));
  old->connectWithClientFromConnectionManager(fresh);
  // The second accept is for the adopted connection, the first having been for the original one. A
  // single open subscription means the fresh manager's has not been left beside the old manager's,
  // which would deliver each notification twice.
  ASSERT_TRUE(waitFor([&] { return freshOwner->count("invalidate") == 1 && owner->count("accept") == 2 &&
                                   device->openSubscriptionCount() == 1; }));
  EXPECT_EQ(fresh->stateName(), MXKDeviceConnectionStateInvalidated);
  EXPECT_EQ(old->stateName(), MXKDeviceConnectionStateAccepted);
  EXPECT_TRUE(old->client()->isConnected());
  EXPECT_EQ(old->device()->identifier(), "device-1");
  old->invalidate();
}

TEST_F(ScriptedDeviceConnectionTest, ALocalNetworkPeerWithoutAnAcceptableCertificateNameIsRefused) {
  // Plain TCP: a remote transport whose peer presented no certificate at all.
  PFErrorRef error;
  // Port 0 lets the system pick a free port, which is read back from the listener below, so runs
  // side by side do not collide.
  auto listener = KXTTCPListener::listenOnAddressPort(
      "127.0.0.1", 0, nullptr,
      [this](std::shared_ptr<KXTRemoteTransport> transport) { device->server()->connectWithClientTransport(transport); },
      &error);
  ASSERT_NE(listener, nullptr) << PFVerboseDescription(error);
  auto manager = makeManager();
  KXTRemoteTransport::connectToHostPort("127.0.0.1", listener->port(), nullptr, [&](std::shared_ptr<KXTRemoteTransport> transport, PFErrorRef) {
    // This ASSERT returns from the callback alone. After a failed connect the test goes on, and
    // the wait for the interruption fails as well.
    ASSERT_NE(transport, nullptr);
    manager->connectWithTransport(transport);
  });
  ASSERT_TRUE(waitFor([&] { return owner->count("interrupt") == 1; }));
  EXPECT_EQ(owner->errors.front()->domain(), MXKErrorDomain);
  EXPECT_EQ(owner->errors.front()->code(), MXKErrorCodePeerNotAuthorized);
  // Unlike a failed fetch, which leaves the manager in Processing, a refused peer does not get as
  // far as being asked who it is.
  EXPECT_EQ(manager->stateName(), MXKDeviceConnectionStateNotConnected);
  // The kind of transport and the address can still be read after the refusal, so the owner can
  // tell where the peer was.
  EXPECT_EQ(manager->transportType(), MXKDeviceTransportTypeLocalNetwork);
  EXPECT_EQ(manager->IPAddress(), "127.0.0.1");
  EXPECT_EQ(device->requestClasses.size(), 0u);  // nothing was fetched
  manager->invalidate();
  ASSERT_TRUE(waitFor([&] { return owner->count("invalidate") == 1; }));
  listener->invalidate();
}

TEST(MXKDeviceConnectionManagerCommonName, OnlyMemberAndLeaderNamesPass) {
  // The names are matched by prefix and without regard to case: "MemberX" passes with no dot after
  // the prefix. "memb" is too short, and " member" fails because leading space is not trimmed.
  const std::vector<std::pair<std::optional<std::string>, bool>> cases = {
      {"member.device-1", true}, {"leader.teacher-1", true}, {"LEADER", true}, {"MemberX", true},
      {"student.device-1", false}, {"memb", false}, {"", false}, {std::nullopt, false}, {" member", false},
  };
  for (const auto& [name, passes] : cases) {
    EXPECT_EQ(MXKDeviceConnectionManager::commonNameHasValidPrefix(name), passes) << name.value_or("(none)");
  }
}

// With more devices than the shared queue runs at once, every subscription
// is open and requests still go through.
TEST_F(ConnectionTest, MoreSubscriptionsThanTheSharedQueueRunsAtOnceLeaveRoomForRequests) {
  // 80 devices are 16 more than the 64 written out below. That figure is not read from the queue,
  // so if the queue's limit is raised, both numbers have to follow or the test no longer proves
  // anything.
  constexpr int kDevices = 80;
  static_assert(kDevices > 64);
  // Keeps the devices alive to the end of the test; the loop's own references end with each round.
  std::vector<std::shared_ptr<ScriptedDevice>> devices;
  std::vector<MXKDeviceConnectionManagerRef> managers;
  for (int i = 0; i < kDevices; ++i) {
    auto device = ScriptedDevice::make();
    device->properties = {{"identifier", PFValue("device-" + std::to_string(i))}};
    auto manager = makeManager();
    device->serve(manager);
    devices.push_back(device);
    managers.push_back(manager);
  }
  ASSERT_TRUE(waitFor([&] {
    return std::all_of(devices.begin(), devices.end(), [](const auto& d) { return d->openSubscriptionCount() == 1; });
  }));
  // Uses the last manager made, the one most likely to be starved. If open subscriptions took up
  // the shared queue's places, this request would wait for one to end and would not finish.
  auto request = managers.back()->operationForRequest(std::make_shared<LSKLockRequest>());
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(request);
  ASSERT_TRUE(waitFor([&] { return request->isFinished(); }));
  EXPECT_EQ(request->error(), nullptr);
  for (const auto& manager : managers) manager->invalidate();
  // The managers report to the same owner, so one invalidate event is expected from each of the
  // 80.
  ASSERT_TRUE(waitFor([&] { return owner->count("invalidate") == static_cast<std::size_t>(kDevices); }));
}

// --- Companions ---------------------------------------------------------------

TEST(MXKDeviceConnectionManagerState, ArchivesAndDictionaryFormKeepTheFields) {
  // Held by a shared pointer because the archiver takes it as an object inside a PFValue; the
  // reference below is for easier reading.
  auto shared = std::make_shared<MXKDeviceConnectionManagerState>();
  auto& state = *shared;
  state.setDeviceIdentifier("device-1");
  state.setName("Accepted");
  state.setErrorDomain("KXTErrorDomain");
  state.setErrorCode(503);
  PFErrorRef error;
  auto data = kxt_archivedDataWithRootObject(PFValue(shared), &error);
  ASSERT_TRUE(data.has_value()) << PFVerboseDescription(error);
  auto decoded = kxt_unarchiveObjectOfClass<MXKDeviceConnectionManagerState>(*data, &error);
  ASSERT_NE(decoded, nullptr) << PFVerboseDescription(error);
  // Compares by content: the decoded state is another object, so a pointer comparison would fail
  // here.
  EXPECT_TRUE(decoded->isEqual(state));

  const auto dictionary = state.dictionaryRepresentation();
  EXPECT_EQ(PFValue(dictionary)["ConnectionState"], PFValue("Accepted"));
  EXPECT_EQ(PFValue(dictionary)["ErrorCode"], PFValue(503));
  EXPECT_TRUE(MXKDeviceConnectionManagerState::instanceFromDictionary(dictionary)->isEqual(state));

  MXKDeviceConnectionManagerState plain;
  plain.setName("Not Connected");
  plain.setErrorCode(7);  // without a domain the code is not shown
  EXPECT_EQ(plain.dictionaryRepresentation().count("ErrorCode"), 0u);
  // The code 7 does not survive the trip: the dictionary has no entry for it, so the state read
  // back has 0. Whoever sets a code must set a domain too if it is to be kept in this form.
  EXPECT_EQ(MXKDeviceConnectionManagerState::instanceFromDictionary(plain.dictionaryRepresentation())->errorCode(), 0);
}

TEST(MXKClientCapabilities, BitsFollowTheSystemVersionAndStayWithTheRecord) {
  struct Case {
    std::int64_t platform;
    const char* version;
    std::int64_t bits;
  };
  // The versions sit on both sides of a step where they can: 11.2 has no bits and 11.3 has one,
  // 10.14.3 none and 10.14.4 one. The sums are compared whole, so an extra bit fails too, such as
  // LockInApp on Varnix, which no case there expects.
  const std::vector<Case> cases = {
      {LSKDevicePlatformTabrix, "11.2", 0},
      {LSKDevicePlatformTabrix, "11.3", MXKClientCapabilityLockInApp},
      {LSKDevicePlatformTabrix, "12.2", MXKClientCapabilityLockInApp | MXKClientCapabilityMascotAndColor},
      {LSKDevicePlatformTabrix, "17.4", MXKClientCapabilityLockInApp | MXKClientCapabilityMascotAndColor | MXKClientCapabilityHideApps},
      {LSKDevicePlatformVarnix, "10.14.3", 0},
      {LSKDevicePlatformVarnix, "10.14.4", MXKClientCapabilityMascotAndColor},
      {LSKDevicePlatformVarnix, "14.4", MXKClientCapabilityMascotAndColor | MXKClientCapabilityHideApps},
  };
  for (const auto& c : cases) {
    // A new object for each case, because the bits are kept with the object and would carry over
    // from one version to the next.
    LSKDevice device("d");
    device.setPlatform(c.platform);
    device.setSystemVersion(c.version);
    EXPECT_EQ(mxk_clientCapabilities(device), c.bits) << c.platform << " " << c.version;
  }
  LSKDevice device("d");
  device.setPlatform(LSKDevicePlatformTabrix);
  device.setSystemVersion("11.0");
  EXPECT_EQ(mxk_clientCapabilities(device), 0);
  device.setSystemVersion("17.0");
  EXPECT_EQ(mxk_clientCapabilities(device), 0);  // computed once for this object
  // The copy does not take over the remembered 0: its bits are worked out anew from 17.0. Code
  // that changes a version needs a new record to see other bits.
  EXPECT_NE(mxk_clientCapabilities(*device.copy()), 0);
}

// --- The course's mascot and colour, and the course's students ---------------

namespace {
// Adds a catalog with one course, and a device that records the mascot pushes and ends them as the
// test says.
class MascotTest : public ScriptedDeviceConnectionTest {
 protected:
  void SetUp() override {
    ScriptedDeviceConnectionTest::SetUp();
    auto course = std::make_shared<MXKCourse>(session->groupIdentifier(), "test.");
    course->setCourseMascotImageName("Science");
    course->setCourseBackgroundName("MXKCourseBackgroundName2");
    // The second entry is a base identifier, a slash and the course's identifier, the form the
    // lookup at the end of the test below has to find from its two parts.
    course->setStudentIdentifiers(std::vector<std::string>{"ann/x", "student-001/" + session->groupIdentifier()->stringValue()});
    catalog->upsertCourse(course);
    // Looks at pushError when a request arrives, not when this is set up, so a test can change the
    // outcome between pushes.
    device->answer = [this](ScriptedOperation& operation) {
      // Only mascot pushes are recorded, but other requests passed to this handler are ended too,
      // so none is left hanging.
      if (auto push = std::dynamic_pointer_cast<LSKSetCourseMascotAndColorRequest>(operation.request())) pushes.push_back(push);
      if (pushError) return operation.endOperationWithError(pushError);
      operation.endOperationWithResultObject(nullptr);
    };
  }
  MXKDeviceConnectionManagerRef managerOfDeviceWithVersion(const char* version) {
    device->properties = {{"identifier", PFValue("device-1")}, {"platform", PFValue(1)}, {"systemVersion", PFValue(version)}};
    // Made here directly because the manager has to be given the catalog, where it finds the
    // course's mascot, colour and students.
    auto manager = MXKDeviceConnectionManager::managerWithSessionIdentifier(session, "token-1", "teacher-1", catalog);
    manager->setDelegate(owner);
    device->serve(manager);
    // The push depends on what the device has reported about itself, so the manager is handed back
    // once the device has been identified and accepted.
    EXPECT_TRUE(waitFor([&] { return manager->stateName() == MXKDeviceConnectionStateAccepted; }));
    return manager;
  }
  std::shared_ptr<MXKCourseCatalog> catalog = std::make_shared<MXKCourseCatalog>(*PFUUID::fromString("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"), "test.");
  std::vector<std::shared_ptr<LSKSetCourseMascotAndColorRequest>> pushes;
  // Null stands for success.
  PFErrorRef pushError;
};
}  // namespace

TEST_F(MascotTest, OnlyADeviceThatShowsThemGetsTheCoursesMascotAndColour) {
  auto old = managerOfDeviceWithVersion("11.0");
  old->pushCourseMascotAndColor();
  // Nothing is expected to happen, so there is no event to wait for; the loop is run until idle to
  // give a wrong push time to arrive.
  EXPECT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_TRUE(pushes.empty());
  old->invalidate();

  PFLogCapture log;
  auto manager = managerOfDeviceWithVersion("17.4");
  // Each entry is the outcome of a push and whether it should reach the log. Of the two LSK errors
  // only the one with code 4 is logged; the one with code 112 passes in silence.
  const std::vector<std::pair<PFErrorRef, bool>> outcomes = {
      {nullptr, false},
      {LSKErrorWithCodeAndUserInfo(112), false},
      {LSKErrorWithCodeAndUserInfo(4), true},
      // The connection ended under the push: the device gets it when it is back.
      {KXTErrorWithCodeAndUserInfo(KXTErrorConnectionLost), false},
      {KXTErrorWithCodeAndUserInfo(KXTErrorCancelled), false}};
  for (const auto& [error, logged] : outcomes) {
    SCOPED_TRACE(PFVerboseDescription(error, "success"));
    pushError = error;
    // The same capture serves the whole loop, so the line logged for code 4 would otherwise still
    // be found in the rounds after it.
    log.clear();
    const auto before = pushes.size();
    manager->pushCourseMascotAndColor();
    manager->pushCourseMascotAndColor();  // in flight: ignored
    ASSERT_TRUE(waitFor([&] { return pushes.size() == before + 1; }));
    EXPECT_TRUE(PFRunMainLoopUntilIdle());
    // Two calls gave one request. That the next round gets its own also shows that a push that
    // failed, like one that succeeded, clears the in-flight mark.
    EXPECT_EQ(pushes.size(), before + 1);
    EXPECT_EQ(log.contains("Push course mascot and image operation did fail"), logged);
  }
  const auto& push = *pushes.front();
  EXPECT_TRUE(push.courseIdentifier()->isEqual(*session->groupIdentifier()));
  // The course stores names while the request carries type numbers, so the expected values are
  // worked out through the same lookups.
  EXPECT_EQ(push.mascotType(), static_cast<std::int64_t>(MXKCourseMascot::courseMascotTypeForImageName("Science")));
  EXPECT_EQ(push.colorType(), static_cast<std::int64_t>(MXKCourseBackground::backgroundForName("MXKCourseBackgroundName2")->colorType()));
  EXPECT_EQ(manager->studentIdentifierWithBaseIdentifierAndCourseIdentifier("student-001", *session->groupIdentifier()),
            "student-001/" + session->groupIdentifier()->stringValue());
  // No student of the course has this base identifier, so the answer is no value and not an
  // identifier put together from the two parts.
  EXPECT_EQ(manager->studentIdentifierWithBaseIdentifierAndCourseIdentifier("bo", *session->groupIdentifier()), std::nullopt);
  manager->invalidate();
}
