// The notifier: what each hub report posts to the daemon's sessions and in
// the daemon, the coalescing of pair and device changes on a manual clock,
// the user notifications of shared items and unenrolment requests, and the
// badge sent to the student daemon.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/classsession/MXKLessonaryManagerNotifierDelegate.h"
#include "MentorixKit/classsession/tests/MXKLessonaryManagerTestSupport.h"
#include "MentorixKit/protocol/MXKApplicationActivityAssertion.h"
#include "MentorixKit/protocol/tests/MXKDaemonTestPrimitives.h"
#include "platform/foundation/testkit/PFManualTimeSource.h"
#include "platform/foundation/PFNotificationCenter.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/PFUserNotificationCenter.h"
#include "platform/foundation/PFWorkerPool.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTInProcessTransport.h"
#include "platform/kestrix/KXTTaskClient.h"
#include "platform/kestrix/KXTTaskClientDelegate.h"
#include "platform/kestrix/KXTTaskServer.h"
#include "platform/lessonarykit/transport/LSKRequestPerformingProtocol.h"
#include "platform/lessonarykit/requests/LSKSetLessonaryBadgeCountRequest.h"

namespace {

// One notification as the client's delegate callback got it, kept by value so that a test can
// examine it long after the callback has returned.
struct HeardNotification {
  std::string name;
  PFValue::Dictionary userInfo;
};

// An app session of the notifier's task server: what it hears.
class NotifierListeningApp : public PFObject, public KXTTaskClientDelegate {
 public:
  // In order of arrival and across all names. Tests clear it between bursts, and flushApp takes
  // its own markers out again, so its size counts only what the notifier was made to post.
  std::vector<HeardNotification> heard;
  // Returns copies in order of arrival, so index 0 is the earliest post of that name; a name never
  // heard gives an empty vector.
  std::vector<HeardNotification> named(const std::string& name) const {
    std::vector<HeardNotification> matching;
    for (const auto& notification : heard)
      if (notification.name == name) matching.push_back(notification);
    return matching;
  }
  // Keeps notifications of any name, so that a check for an empty or exactly sized `heard` also
  // catches a kind the test did not expect.
  void clientDidReceiveNotificationWithNameUserInfo(const std::shared_ptr<KXTTaskClient>&, const std::string& name,
                                                    const PFValue::Dictionary& userInfo) override {
    heard.push_back({name, userInfo});
  }
};

// Takes the badge requests instead of a student daemon.
class RecordingStudentDaemon : public LSKRequestPerformingProtocol {
 public:
  std::vector<std::int64_t> badgeCounts;
  // Notes the count of a badge request and then answers every request, badge or not, with an
  // operation that has already failed. Tests can therefore check that an update was asked for and
  // with which number, but not that it was delivered.
  std::shared_ptr<KXTRemoteTaskOperation> operationForRequest(const std::shared_ptr<KXTTaskRequest>& request) override {
    if (auto badge = std::dynamic_pointer_cast<LSKSetLessonaryBadgeCountRequest>(request))
      badgeCounts.push_back(badge->badgeCount());
    return KXTRemoteTaskOperation::invalidRemoteTaskWithRequest(request, PFError::errorWithDomain("NoStudentDaemon", 1));
  }
};

// The least the hub needs to count a teacher app as active: a fixed process and no keep-alive
// time.
class NotifierAssertion : public MXKApplicationActivityAssertion {
 public:
  std::int32_t applicationPID() const override { return 41; }
  PFUUID assertionIdentifier() const override { return identifier_; }
  double keepAliveTimeOut() const override { return 0; }

 private:
  // Made once per object, so repeated calls to assertionIdentifier give the same value and two
  // assertions never share one.
  PFUUID identifier_ = PFUUID::UUID();
};

// Sorted, so that expectations don't depend on the order in which the notifier lists its changes.
// Members that aren't strings are skipped, and a value that is no array gives an empty vector; an
// empty result therefore can't tell a missing key from an empty array.
std::vector<std::string> notifierTestStrings(const PFValue& value) {
  std::vector<std::string> out;
  if (const auto* array = value.arrayValue())
    for (const auto& member : *array)
      if (const auto* text = member.stringValue()) out.push_back(*text);
  std::sort(out.begin(), out.end());
  return out;
}

// Runs a real notifier between a hub and a task server, with one client session connected
// in-process. Tests mostly call the delegate methods directly, as the hub would, and check what
// arrives at the far end in `app`, what the user-notification centre shows and what
// `studentDaemon` was asked for.
class NotifierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    primitives = MXKTestPrimitives::install();
    // The centre is shared by the whole process, so a notification left by another test would
    // upset the counts of delivered ones here.
    PFUserNotificationCenter::current().removeAllDeliveredNotifications();
    parts = mxk_hub_test::makeHub(mxk_hub_test::withoutScreen());
    // The lambda captures the fixture and reads `studentDaemon` each time it is called, so the
    // notifier must not ask for the daemon once the fixture is gone.
    notifier = std::make_shared<MXKLessonaryManagerNotifierDelegate>(server, [this] { return studentDaemon; });
    // Long enough to stop the manual clock inside the interval: 0.15 s is still before the flush,
    // 0.25 s is past it.
    notifier->setMinimumNotificationInterval(0.2);
    // Lets changes made on the hub itself, such as setting the active course, reach the notifier
    // without a direct call from the test.
    parts.hub->setDelegate(notifier);
    std::shared_ptr<KXTInProcessTransport> serverEnd, clientEnd;
    KXTInProcessTransport::makePair(&serverEnd, &clientEnd);
    server->connectWithClientTransport(serverEnd);
    // Set before the client connects, so that no notification can arrive without a listener.
    client->setDelegate(app);
    client->connectWithTransport(clientEnd);
    // A post made before the session is up might reach nobody, so no test body starts until the
    // client is connected.
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return client->isConnected(); }));
  }
  void TearDown() override {
    client->invalidate();
    server->invalidate();
    PFUserNotificationCenter::current().removeAllDeliveredNotifications();
  }
  // The device name follows from the student: pair("s4") belongs to "device-of-s4", the name the
  // device reports use. Each call makes a new object, so an addition and a removal can cancel out
  // only if the notifier compares pairs by value.
  static std::shared_ptr<MXKStudentDevicePairIdentifier> pair(const std::string& student) {
    return std::make_shared<MXKStudentDevicePairIdentifier>(student, "device-of-" + student);
  }
  // Everything posted so far has reached the app: a marker posted now
  // arrives after it (the session keeps the order).
  void flushApp() {
    // The marker leaves at once and doesn't hurry pending pair or device changes. Flushing inside
    // the interval thus shows that they are still held back, not merely slow to arrive.
    notifier->postNotificationWithNameUserInfo("NotifierTestMarker");
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return !app->named("NotifierTestMarker").empty(); }));
    // Without this the next flush would find the old marker and return before its own had arrived.
    std::erase_if(app->heard, [](const auto& n) { return n.name == "NotifierTestMarker"; });
  }
  // The user-notification centre has answered and the answer has been
  // handled on the main thread.
  static void settleUserNotifications() {
    // The order matters: the worker's answer queues its handler on the main thread, so running the
    // main loop first could miss it.
    ASSERT_TRUE(PFWorkerPool::shared().waitUntilIdle(10));
    PFRunLoop::main().runPending();
  }

  // Members are destroyed in reverse order, so the clock and the primitives outlive the fixture's
  // hub, sessions and notifier.
  PFScopedManualClock clock;
  std::shared_ptr<MXKTestPrimitives> primitives;
  mxk_hub_test::HubParts parts;
  std::shared_ptr<KXTTaskServer> server = std::make_shared<KXTTaskServer>();
  std::shared_ptr<KXTTaskClient> client = std::make_shared<KXTTaskClient>();
  std::shared_ptr<NotifierListeningApp> app = std::make_shared<NotifierListeningApp>();
  std::shared_ptr<RecordingStudentDaemon> studentDaemon = std::make_shared<RecordingStudentDaemon>();
  std::shared_ptr<MXKLessonaryManagerNotifierDelegate> notifier;
};

TEST_F(NotifierTest, ABurstOfPairAndDeviceChangesLeavesAsOneNotificationPerKindWithWhatIsLeftOfIt) {
  auto& hub = *parts.hub;
  // Counts only posts whose sender is this notifier.
  PFNotificationCounter inDaemon(MXKActiveStudentDevicePairsDidChangeNotificationName, notifier);
  // A class joining: many pairs and devices within one interval, some undone.
  for (int index = 0; index < 30; ++index) {
    const std::string student = "s" + std::to_string(index);
    notifier->lessonaryManagerDidAddActiveStudentDevicePair(hub, pair(student));
    notifier->lessonaryManagerDidUpdateDeviceWithIdentifier(hub, "device-of-" + student);
  }
  // Of the 30 pairs added, s0 to s29, this leaves 29 to report.
  notifier->lessonaryManagerDidRemoveActiveStudentDevicePair(hub, pair("s3"));   // added, then removed: no entry
  notifier->lessonaryManagerDidRemoveActiveStudentDevicePair(hub, pair("old"));  // only removed
  // Unlike a pair, a device that was updated and then removed doesn't cancel out: the app may
  // already know it and has to hear that it left. That gives 29 updated devices and one removed.
  notifier->lessonaryManagerDidRemoveDeviceWithIdentifier(hub, "device-of-s4");  // updated, then removed
  notifier->lessonaryManagerDidRemoveNearbyStudentDevicePair(hub, pair("n1"));
  notifier->lessonaryManagerDidAddNearbyStudentDevicePair(hub, pair("n1"));  // removed, then back: no entry
  clock.advance(0.15);
  flushApp();
  EXPECT_TRUE(app->heard.empty()) << "the interval runs from the first change";
  // Added 0.15 s into the burst. If each change restarted the interval, the flush would be due at
  // 0.35 s; the next advance reaches only 0.25 s, yet everything must leave, this pair included.
  notifier->lessonaryManagerDidAddNearbyStudentDevicePair(hub, pair("n2"));
  clock.advance(0.1);
  // One each for active pairs, nearby pairs and devices.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return app->heard.size() == 3; }));
  EXPECT_FALSE(notifier->hasPendingChangeNotification());

  auto active = app->named(MXKActiveStudentDevicePairsDidChangeNotificationName);
  ASSERT_EQ(active.size(), 1u);
  const PFValue activeInfo(active.front().userInfo);
  auto added = notifierTestStrings(activeInfo[MXKAddedStudentDevicePairIdentifierStringsUserInfoKey]);
  EXPECT_EQ(added.size(), 29u);
  EXPECT_EQ(std::count(added.begin(), added.end(), pair("s3")->stringValue()), 0);
  EXPECT_EQ(notifierTestStrings(activeInfo[MXKRemovedStudentDevicePairIdentifierStringsUserInfoKey]),
            std::vector<std::string>{pair("old")->stringValue()});
  // The daemon's own observers hear it too, from the notifier, with the same user info.
  EXPECT_EQ(inDaemon.count, 1);

  auto nearby = app->named(MXKNearbyStudentDevicePairsDidChangeNotificationName);
  ASSERT_EQ(nearby.size(), 1u);
  // The pair n1 was removed and came back, so the removed list is empty and its key is left out
  // altogether.
  EXPECT_EQ(nearby.front().userInfo.size(), 1u) << "only additions: only the added key";
  EXPECT_EQ(notifierTestStrings(PFValue(nearby.front().userInfo)[MXKAddedStudentDevicePairIdentifierStringsUserInfoKey]),
            std::vector<std::string>{pair("n2")->stringValue()});

  auto devices = app->named(MXKConnectedDevicesDidChangeNotificationName);
  ASSERT_EQ(devices.size(), 1u);
  const PFValue deviceInfo(devices.front().userInfo);
  EXPECT_EQ(notifierTestStrings(deviceInfo[MXKUpdatedDeviceIdentifiersUserInfoKey]).size(), 29u);
  EXPECT_EQ(notifierTestStrings(deviceInfo[MXKRemovedDeviceIdentifiersUserInfoKey]), std::vector<std::string>{"device-of-s4"});

  // A new burst starts a new interval; one device alone lists an empty removed array.
  app->heard.clear();
  // The clock then moves 0.1 s, too early for this change, and another 0.15 s, which makes 0.25 s
  // and passes the interval.
  notifier->lessonaryManagerDidUpdateDeviceWithIdentifier(hub, "d-9");
  clock.advance(0.1);
  flushApp();
  EXPECT_TRUE(app->heard.empty());
  clock.advance(0.15);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return app->heard.size() == 1; }));
  const PFValue single(app->heard.front().userInfo);
  EXPECT_EQ(notifierTestStrings(single[MXKUpdatedDeviceIdentifiersUserInfoKey]), std::vector<std::string>{"d-9"});
  // Checked by type because notifierTestStrings would give the same empty result if the key were
  // missing. Device changes carry both keys even when one list is empty, whereas pair changes drop
  // the empty one.
  ASSERT_TRUE(single[MXKRemovedDeviceIdentifiersUserInfoKey].isArray());
  EXPECT_EQ(single[MXKRemovedDeviceIdentifiersUserInfoKey].count(), 0u);
}

TEST_F(NotifierTest, ChangesThatCancelOutPostNothingAndAZeroIntervalFlushesOnTheNextTurn) {
  auto& hub = *parts.hub;
  notifier->setMinimumNotificationInterval(0);
  notifier->lessonaryManagerDidAddActiveStudentDevicePair(hub, pair("a"));
  notifier->lessonaryManagerDidRemoveActiveStudentDevicePair(hub, pair("a"));
  // The clock stays where it is: the flush is due on the next pass.
  clock.advance(0);
  // Waits until no flush is pending; otherwise the empty `heard` below might only mean that the
  // flush had not run yet.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return !notifier->hasPendingChangeNotification(); }));
  flushApp();
  EXPECT_TRUE(app->heard.empty());

  // The counterpart to the case above: with the same zero interval, a change that isn't undone
  // does go out.
  notifier->lessonaryManagerDidAddActiveStudentDevicePair(hub, pair("b"));
  clock.advance(0);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return app->heard.size() == 1; }));
  EXPECT_EQ(app->heard.front().name, MXKActiveStudentDevicePairsDidChangeNotificationName);
}

TEST_F(NotifierTest, ImmediateNotificationsCarryTheirUserInfoOnlyWhenThereIsSomethingToSay) {
  auto& hub = *parts.hub;
  // Posts an empty user info, which is why course_[0] below is empty while course_[1], posted by
  // the hub's own report, names the course.
  notifier->lessonaryManagerActiveCourseIdentifierDidChange(hub);  // no class
  auto course = parts.addCourse("Physics", {});
  PFErrorRef error;
  ASSERT_TRUE(hub.setActiveCourseIdentifier(course->courseIdentifier(), &error));  // reports itself
  notifier->lessonaryManagerPermissionsDidChangeForStudentWithIdentifier(hub, pair("p"));
  // An empty route stands for no particular route: the notification is still posted, but without
  // the route key. The screen identifier below works the same way.
  notifier->lessonaryManagerWantsToBeamcastClassInfoForInvitationSessionWithRouteUID(hub, "");
  notifier->lessonaryManagerWantsToBeamcastClassInfoForInvitationSessionWithRouteUID(hub, "route-1");
  notifier->lessonaryManagerWantsToExternalDisplayClassInfoForInvitationSessionToScreenWithIdentifier(hub, "");
  notifier->lessonaryManagerWantsToExternalDisplayClassInfoForInvitationSessionToScreenWithIdentifier(hub, "screen-2");
  notifier->lessonaryManagerDidUpdateCourses(hub);
  // The clock hasn't moved in this test, so whatever arrives now was posted without waiting for
  // the interval.
  flushApp();

  auto course_ = app->named(MXKActiveCourseIdentifierDidChangeNotificationName);
  ASSERT_EQ(course_.size(), 2u);
  EXPECT_TRUE(course_[0].userInfo.empty());
  EXPECT_EQ(*PFValue(course_[1].userInfo)[MXKActiveCourseIdentifierStringUserInfoKey].stringValue(),
            course->courseIdentifier()->stringValue());
  auto permissions = app->named(MXKStudentPermissionsDidChangeNotificationName);
  ASSERT_EQ(permissions.size(), 1u);
  EXPECT_EQ(*PFValue(permissions[0].userInfo)[MXKStudentPermissionsStudentDevicePairIdentifierUserInfoKey].stringValue(),
            pair("p")->stringValue());
  auto cast = app->named(MXKBeamcastClassInfoForInvitationSessionNotificationName);
  ASSERT_EQ(cast.size(), 2u);
  EXPECT_TRUE(cast[0].userInfo.empty());
  EXPECT_EQ(*PFValue(cast[1].userInfo)[MXKBeamcastClassInfoForInvitationSessionRouteUIDKey].stringValue(), "route-1");
  auto screen = app->named(MXKExternalDisplayClassInfoForInvitationSessionNotificationName);
  ASSERT_EQ(screen.size(), 2u);
  EXPECT_TRUE(screen[0].userInfo.empty());
  EXPECT_EQ(*PFValue(screen[1].userInfo)[MXKExternalDisplayClassInfoForInvitationSessionScreenIdentifierKey].stringValue(),
            "screen-2");
  // Comes from the direct call above; a report of changed courses from adding or activating the
  // course would make it two.
  EXPECT_EQ(app->named(MXKCoursesDidChangeNotificationName).size(), 1u);
}

TEST_F(NotifierTest, SharedItemsRaiseAUserNotificationWithTheBadgeOnlyWhileNoTeacherAppIsActive) {
  auto& hub = *parts.hub;
  auto& center = PFUserNotificationCenter::current();
  // A list of items stays a list of identifiers, a set a set.
  const PFUUID first = PFUUID::UUID(), second = PFUUID::UUID();
  const PFValue links = PFValue::array({PFValue::dictionary({{"identifier", PFValue(first)}}),
                                        PFValue::dictionary({{"identifier", PFValue(second)}})});
  // The notification is expected as soon as the call returns, with no turn of the main loop,
  // unlike the unenrolment request, which first asks the centre what is on screen.
  notifier->lessonaryManagerDidAddLinks(hub, links);
  ASSERT_EQ(center.deliveredNotifications().size(), 1u);
  const auto delivered = center.deliveredNotifications().front();
  EXPECT_EQ(delivered.content.body, "A student has shared with you via Sendlet.");
  EXPECT_EQ(delivered.content.categoryIdentifier, MXKUserNotificationStudentDidShareLinkCategoryIdentifier);
  EXPECT_EQ(delivered.content.sound, "default");
  // Compared with the notifier's own total rather than a fixed number, so this checks that the
  // total is used, not how it is counted.
  EXPECT_EQ(delivered.content.badge, MXKLessonaryManagerNotifierDelegate::totalBadgeCountWithLessonaryManager(hub));
  EXPECT_TRUE(PFUUID::fromString(delivered.identifier).has_value());

  center.removeAllDeliveredNotifications();
  // Held to the end of the test. It silences only the user notification: the sessions still hear
  // of both additions and the deletion, as the checks after the flush show.
  ASSERT_TRUE(hub.acquireApplicationActivityAssertion(std::make_shared<NotifierAssertion>()));
  notifier->lessonaryManagerDidAddLinks(hub, PFValue::makeSet({PFValue::dictionary({{"identifier", PFValue(first)}})}));
  notifier->lessonaryManagerDidDeleteLinks(hub, links);
  EXPECT_TRUE(center.deliveredNotifications().empty()) << "the teacher is looking at the app";

  flushApp();
  auto added = app->named(MXKDidAddSharedLinksNotificationName);
  ASSERT_EQ(added.size(), 2u);
  EXPECT_EQ(PFValue(added[0].userInfo)[MXKSharedLinkIdentifiersUserInfoKey],
            PFValue::array({PFValue(first), PFValue(second)}));
  EXPECT_TRUE(PFValue(added[1].userInfo)[MXKSharedLinkIdentifiersUserInfoKey].isSet());
  EXPECT_EQ(app->named(MXKDidDeleteSharedLinksNotificationName).size(), 1u);
}

TEST_F(NotifierTest, AnUnenrolmentRequestShowsOnceAndItsWithdrawalRemovesItAndUpdatesTheBadge) {
  auto& hub = *parts.hub;
  auto& center = PFUserNotificationCenter::current();
  parts.addStudent("s-ann");
  auto course = parts.addCourse("Physics", {"s-ann"});
  PFErrorRef error;
  ASSERT_TRUE(hub.setActiveCourseIdentifier(course->courseIdentifier(), &error));
  // Changed as a copy and handed back through upsertStudent, so the object the controller holds
  // isn't altered behind its back.
  auto ann = parts.controller->studentWithIdentifier("s-ann")->copy();
  ann->setDisplayName(std::string("Ann Lee"));
  ann->setRequestingUnenroll(true);
  // Stored before the report, so that the hub's records and the student in the report agree when
  // the badge is counted.
  parts.controller->upsertStudent(ann);
  // Built from the student identifier, so a repeated request or a withdrawal can find the
  // notification already shown. The literal below pins the format.
  const auto identifier = MXKUnenrollRequestUserNotificationIdentifierForStudentIdentifier("s-ann");
  EXPECT_EQ(identifier, "s-ann_MXKUserNotificationActionUnenrollRequestIdentifier");

  notifier->lessonaryManagerDidUpdateStudentUnenrollRequestState(hub, ann);
  // The answer comes back from the centre's own thread before anything is shown.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return center.deliveredNotifications().size() == 1; }));
  auto shown = center.deliveredNotifications().front();
  EXPECT_EQ(shown.identifier, identifier);
  EXPECT_EQ(shown.content.body, "Ann Lee has requested to be removed from this class.");
  EXPECT_EQ(shown.content.categoryIdentifier, MXKUserNotificationStudentUnenrollRequestCategoryIdentifier);
  EXPECT_EQ(*shown.content.userInfo[MXKUserNotificationStudentIdentifierKey].stringValue(), "s-ann");
  EXPECT_EQ(shown.content.badge, 1);

  // Asked again while it is still on screen: nothing new.
  center.addNotificationRequest({"marker", {}}, nullptr);
  notifier->lessonaryManagerDidUpdateStudentUnenrollRequestState(hub, ann);
  // The expected outcome is that nothing changes, so there is no condition to wait for; the lookup
  // itself has to finish before the count means anything.
  settleUserNotifications();
  // Ann's notification and the marker.
  EXPECT_EQ(center.deliveredNotifications().size(), 2u);
  center.removeDeliveredNotificationsWithIdentifiers({"marker"});

  // Withdrawn: the notification goes and the badge follows.
  auto withdrawn = ann->copy();
  withdrawn->setRequestingUnenroll(false);
  parts.controller->upsertStudent(withdrawn);
  notifier->lessonaryManagerDidUpdateStudentUnenrollRequestState(hub, withdrawn);
  // The badge request is the last step of a withdrawal. Once it is recorded the notification must
  // already be gone, so the next check doesn't wait.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return studentDaemon->badgeCounts.size() == 1; }));
  EXPECT_TRUE(center.deliveredNotifications().empty());
  EXPECT_EQ(studentDaemon->badgeCounts, std::vector<std::int64_t>{0});

  // Withdrawn again with nothing on screen: no badge update.
  notifier->lessonaryManagerDidUpdateStudentUnenrollRequestState(hub, withdrawn);
  settleUserNotifications();
  // Still the one update from the first withdrawal: the badge is sent only when a notification was
  // actually taken down.
  EXPECT_EQ(studentDaemon->badgeCounts.size(), 1u);
}

}  // namespace

namespace {

// Needs neither a session nor the fixture, as the call ends at its parameter check. EXPECT_DEATH
// runs the statement in a child process and matches the text against its error output, so the
// abort doesn't end the test run.
TEST(NotifierDeathTest, APermissionsChangeWithoutAPairIsAProgrammingError) {
  auto primitives = MXKTestPrimitives::install();
  auto parts = mxk_hub_test::makeHub(mxk_hub_test::withoutScreen());
  auto notifier = std::make_shared<MXKLessonaryManagerNotifierDelegate>(std::make_shared<KXTTaskServer>(),
                                                                        [] { return nullptr; });
  EXPECT_DEATH(notifier->lessonaryManagerPermissionsDidChangeForStudentWithIdentifier(*parts.hub, nullptr),
               "Invalid parameter not satisfying: studentDevicePairIdentifier");
}

}  // namespace
