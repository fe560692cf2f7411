// Activity assertions held in the daemon for as long as their request runs,
// and the app's notification suspender driven by fake lifecycle primitives.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseCatalog.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/classsession/MXKLessonaryManager.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/primitives/MXKApplicationLifecycleObserver.h"
#include "MentorixKit/core/primitives/MXKApplicationLifecyclePrimitives.h"
#include "MentorixKit/core/primitives/MXKApplicationPrimitives.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/primitives/MXKNoOpUIPrimitives.h"
#include "MentorixKit/daemon/MXKDaemon.h"
#include "MentorixKit/protocol/MXKDaemonControlRequests.h"
#include "MentorixKit/protocol/MXKDaemonNotificationSuspender.h"
#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"
#include "MentorixKit/catalog/tests/MXKFakeRosterProvider.h"
#include "platform/foundation/PFNotificationCenter.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTTaskClient.h"
#include "platform/lessonarykit/configuration/LSKEDUPayloadKeys.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/keychain/LSKIdentity.h"

namespace {

// --- activity assertions

class DaemonControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>());
    // One daemon serves the tests of this process, so they compare its counts with a value taken
    // at their start instead of with zero.
    daemon = MXKDaemon::sharedDaemon();
  }
  // The true argument asks for the in-process connection. Connecting needs the main loop, so the
  // helper runs it until the proxy reports the state; if that never comes, the test is marked
  // failed but still gets the proxy.
  std::shared_ptr<MXKMentorixDaemonProxy> connectedProxy() {
    auto proxy = MXKMentorixDaemonProxy::proxyWithLessonaryAppBundleURLIsLocal(std::nullopt, true);
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return proxy->currentStateName() == "Connected"; }));
    return proxy;
  }
  std::int64_t heldAssertions() const { return daemon->lessonaryManager()->activityAssertionCount(); }
  std::shared_ptr<MXKDaemon> daemon;
};

TEST_F(DaemonControlTest, AnAssertionIsHeldWhileItsRequestRunsAndReleasedOnCancel) {
  auto proxy = connectedProxy();
  const auto before = heldAssertions();
  std::vector<std::shared_ptr<KXTRemoteTaskOperation>> operations;
  // Two assertions are held so that cancelling one can be seen to release its own and leave the
  // other. The 300 s keep-alive is far longer than the test runs, so a release comes from the
  // cancel and not from a time-out.
  for (int i = 0; i < 2; ++i) {
    auto operation =
        proxy->operationForRequest(std::make_shared<MXKApplicationActivityAssertionRequest>(300.0, ::getpid()));
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
    operations.push_back(operation);
  }
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return heldAssertions() == before + 2; }));
  EXPECT_FALSE(operations[0]->isFinished()) << "the request runs until cancelled";

  operations[0]->cancel();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return operations[0]->isFinished(); }));
  EXPECT_TRUE(KXTIsErrorWithCode(operations[0]->error(), KXTErrorCancelled));
  // The operation finishes on the app's side, while the count belongs to the daemon, so the count
  // is awaited separately.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return heldAssertions() == before + 1; }));

  operations[1]->cancel();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return heldAssertions() == before; }));
  // Cancelling twice releases nothing more.
  operations[1]->cancel();
  // There is no event to wait for when nothing should happen; a few passes of the loop give a
  // wrong second release the chance to show.
  for (int i = 0; i < 5; ++i) PFRunLoop::main().runPending();
  EXPECT_EQ(heldAssertions(), before);
}

TEST_F(DaemonControlTest, AnAssertionAnAppGotWrongIsRefusedAndHoldsNothing) {
  auto proxy = connectedProxy();
  const auto before = heldAssertions();
  // Starts the request without waiting for it, because an accepted assertion does not finish until
  // it is cancelled.
  auto run = [&](const std::shared_ptr<MXKApplicationActivityAssertionRequest>& request) {
    auto operation = proxy->operationForRequest(request);
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
    return operation;
  };
  // Kept in a variable because the table below sends this same object again as the duplicate.
  auto held = std::make_shared<MXKApplicationActivityAssertionRequest>(300.0, ::getpid());
  auto first = run(held);
  // The first assertion must be counted before the duplicate goes out, or it would not be certain
  // which of the two is refused.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return heldAssertions() == before + 1; }));

  struct Case {
    const char* name;
    std::shared_ptr<MXKApplicationActivityAssertionRequest> request;
    // The field that the daemon names in the error's user info, so a refusal for another reason
    // does not pass.
    const char* parameter;
  };
  // The limits are zero and 3600 s: 3600.5 is half a second too long and -1 is below the range.
  // Not-a-number compares false with both limits, so it is refused only if the daemon tests for it
  // in its own right.
  const Case cases[] = {
      // The same request sent again carries the same assertion identifier.
      {"duplicate identifier", held, "request.assertionIdentifier"},
      {"keep-alive not a number",
       std::make_shared<MXKApplicationActivityAssertionRequest>(std::nan(""), ::getpid()), "request.keepAliveTimeOut"},
      {"keep-alive past an hour",
       std::make_shared<MXKApplicationActivityAssertionRequest>(3600.5, ::getpid()), "request.keepAliveTimeOut"},
      {"keep-alive negative",
       std::make_shared<MXKApplicationActivityAssertionRequest>(-1.0, ::getpid()), "request.keepAliveTimeOut"},
  };
  for (const auto& c : cases) {
    auto refused = run(c.request);
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return refused->isFinished(); })) << c.name;
    ASSERT_TRUE(refused->error()) << c.name;
    EXPECT_EQ(refused->error()->domain(), LSKErrorDomain) << c.name;
    EXPECT_EQ(refused->error()->userInfoValue(kLSKInvalidParameterErrorKey), PFValue(c.parameter)) << c.name;
  }
  // Still one above the start: the four refusals neither added an assertion nor released the one
  // with the duplicated identifier.
  EXPECT_EQ(heldAssertions(), before + 1);
  EXPECT_FALSE(first->isFinished()) << "the assertion held first is untouched";
  // Gives the assertion back, so that the shared daemon ends with the count it had.
  first->cancel();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return heldAssertions() == before; }));
}

// --- set configuration

class SetConfigurationTest : public DaemonControlTest {
 protected:
  // The base part comes first because it installs the primitives and fetches the daemon that the
  // proxy connects to. The two keychain entries must exist before profile() is called, since the
  // profile carries their persistent identifiers.
  void SetUp() override {
    DaemonControlTest::SetUp();
    proxy = connectedProxy();
    teacherIdentity = addToKeychain("leader: teacher", true);
    anchor = addToKeychain("member: s1", false);
  }
  // Sends one configuration request and returns the daemon's answer, null on success. Passing
  // nullopt sends a request with no configurations at all, which is not the same as an empty
  // dictionary.
  PFErrorRef send(std::optional<PFValue::Dictionary> configurations) {
    auto operation = proxy->operationForRequest(std::make_shared<MXKSetMentorixConfigurationRequest>(configurations));
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return operation->isFinished(); }));
    return operation->error();
  }
  // Returns the persistent identifier under which the keychain holds the entry. The teacher is
  // stored as an identity, certificate and private key together; for the member, only the
  // certificate is stored, as an anchor needs no key. A failed addition marks the test failed and
  // returns empty data.
  PFData addToKeychain(const std::string& commonName, bool identity) {
    auto keychain = LSKKeychainProvider::sharedProvider().keychain();
    auto made = mxk_daemon_test::makeIdentity(commonName);
    auto id = identity ? keychain->addIdentityToAccessGroup(*made, "com.vorel.lessonary")
                       : keychain->addCertificateToAccessGroup(*made->certificate(), "com.vorel.lessonary");
    EXPECT_TRUE(id);
    return id.value_or(PFData());
  }
  // A school profile for the teacher "teacher" with one class.
  PFValue profile() {
    // The identifiers tie the profile together: the group names its leader and member by them, and
    // both must be found in the list of users. The shared name "Ann" plays no part in the checks.
    auto person = [](const char* identifier) {
      return PFValue::dictionary({{kLSKEDUUserIdentifierKey, PFValue(identifier)}, {kLSKEDUUserNameKey, PFValue("Ann")}});
    };
    // The leader is the same "teacher" that the profile gives as its single user, which makes this
    // group a class of that teacher.
    auto group = PFValue::dictionary({{kLSKEDUGroupBeaconIDKey, PFValue(1)},
                                      {kLSKEDUGroupNameKey, PFValue("Biology")},
                                      {kLSKEDUGroupLeaderIdentifiersKey, PFValue::array({"teacher"})},
                                      {kLSKEDUGroupMemberIdentifiersKey, PFValue::array({"s1"})}});
    return PFValue::dictionary({{kLSKEDUOrganizationUUIDKey, PFValue(organization.UUIDString())},
                                {kLSKEDUSingleUserIdentifierKey, PFValue("teacher")},
                                {kLSKEDUPayloadCertificatePersistentIDKey, PFValue(teacherIdentity)},
                                {kLSKEDUPayloadMemberCertificateAnchorPersistentIDKey, PFValue::array({anchor})},
                                {kLSKEDUGroupsKey, PFValue::array({group})},
                                {kLSKEDUUsersKey, PFValue::array({person("s1"), person("teacher")})}});
  }
  // Lists the classes of whichever catalog is the target at the moment, in its own order; a class
  // without a name counts as an empty string.
  std::vector<std::string> courseNames() const {
    std::vector<std::string> names;
    for (const auto& course : daemon->courseCatalogController()->courses()) names.push_back(course->courseName().value_or(""));
    return names;
  }

  std::shared_ptr<MXKMentorixDaemonProxy> proxy;
  // Made once for each test, so repeated calls of profile() describe the same organization.
  PFUUID organization = PFUUID::UUID();
  PFData teacherIdentity;
  PFData anchor;
};

TEST_F(SetConfigurationTest, ATeacherProfileMakesTheManagedCatalogTheTargetAndItsRemovalTheAdHocOne) {
  const auto& controller = daemon->courseCatalogController();
  // The test depends on earlier ones having left the ad hoc catalog as the target, and stops here
  // if they did not.
  ASSERT_TRUE(controller->isAdHoc());
  // The daemon is shared by the tests of this process: the ad hoc catalog
  // may hold their classes, and must hold the same ones again at the end.
  const std::vector<std::string> adHocNames = courseNames();

  PFErrorRef error = send(PFValue::Dictionary{{"1", profile()}});
  // The text after the check is evaluated only when the check fails, so a null error is not
  // dereferenced on success.
  ASSERT_EQ(error, nullptr) << error->verboseDescription();
  // Type 0 is the managed catalog, as the next checks confirm.
  EXPECT_EQ(controller->targetCatalogType(), 0u);
  ASSERT_NE(controller->managedCatalog(), nullptr);
  EXPECT_EQ(controller->targetClassCatalog(), controller->managedCatalog());
  EXPECT_EQ(controller->mentorixIdentifier(), "teacher");
  EXPECT_EQ(controller->managedCatalog()->mentorixIdentityPersistentID(), teacherIdentity);
  // Exactly one name: the classes of the ad hoc catalog are set aside while the managed one is the
  // target, not merged with it.
  EXPECT_EQ(courseNames(), std::vector<std::string>{"Biology"});

  // A profile without a teacher identity is no teacher configuration: the
  // managed catalog goes and the ad hoc catalog is the target again.
  PFValue withoutIdentity = profile();
  withoutIdentity.dictionaryValue()->erase(kLSKEDUPayloadCertificatePersistentIDKey);
  error = send(PFValue::Dictionary{{"1", withoutIdentity}});
  // Such a profile is accepted, not refused: it counts as the removal of the configuration.
  ASSERT_EQ(error, nullptr) << error->verboseDescription();
  EXPECT_TRUE(controller->isAdHoc());
  EXPECT_EQ(controller->managedCatalog(), nullptr);
  EXPECT_EQ(courseNames(), adHocNames);

  // No configurations at all: the same.
  ASSERT_EQ(send(PFValue::Dictionary{{"1", profile()}}), nullptr);
  // The managed catalog must be back before the next request, or its absence afterwards would
  // prove nothing.
  ASSERT_EQ(controller->targetCatalogType(), 0u);
  EXPECT_EQ(send(std::nullopt), nullptr);
  EXPECT_TRUE(controller->isAdHoc());
  EXPECT_EQ(controller->managedCatalog(), nullptr);
}

TEST_F(SetConfigurationTest, AProfileThatCannotBecomeACatalogIsRefused) {
  const auto& controller = daemon->courseCatalogController();
  // Starts from a working managed catalog, so that the refusal below has something to take away.
  ASSERT_EQ(send(PFValue::Dictionary{{"1", profile()}}), nullptr);
  ASSERT_EQ(controller->targetCatalogType(), 0u);

  // The teacher identity the profile names is not in the keychain.
  PFValue broken = profile();
  (*broken.dictionaryValue())[kLSKEDUPayloadCertificatePersistentIDKey] = PFValue(PFData{1, 2, 3});
  // The identity key is present, so this is still a teacher configuration, but its identifier
  // leads nowhere. That makes it an error, where leaving the key out altogether was accepted.
  PFErrorRef error = send(PFValue::Dictionary{{"1", broken}});
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(error->isErrorWithDomainCode(MXKErrorDomain, MXKErrorCodeInvalidConfiguration))
      << error->verboseDescription();
  // The refusal does not fall back on the earlier good profile: the managed catalog is gone and
  // the ad hoc one is the target.
  EXPECT_EQ(controller->managedCatalog(), nullptr);
  EXPECT_TRUE(controller->isAdHoc());
}

// --- notification suspender

class FakeLifecycle : public MXKApplicationLifecyclePrimitives {
 public:
  void addLifecycleObserver(const std::shared_ptr<MXKApplicationLifecycleObserver>& observer) override {
    // Kept as a weak reference, so the fake does not prolong the life of the observer it is given.
    observers.push_back(observer);
  }
  void removeLifecycleObserver(const std::shared_ptr<MXKApplicationLifecycleObserver>& observer) override {
    // Entries are matched by the object they lock to. An expired entry locks to null and may stay
    // in the list; the two enter methods skip it.
    std::erase_if(observers, [&](const auto& weak) { return weak.lock() == observer; });
  }
  // Keeps the handler of the latest task without ever calling it; a test calls expiration itself
  // to act as the system running out of patience. Identifiers count up from 1, so none equals the
  // invalid identifier 0.
  unsigned long beginBackgroundTaskWithNameExpirationHandler(const std::string&, std::function<void()> handler) override {
    expiration = std::move(handler);
    ++begun;
    return ++lastIdentifier;
  }
  // Records repeats as well, so a task ended twice shows up as two entries.
  void endBackgroundTaskWithIdentifier(unsigned long identifier) override { ended.push_back(identifier); }
  unsigned long invalidBackgroundTaskIdentifier() override { return 0; }
  bool applicationSessionSceneIsConnected() override { return sceneConnected; }
  bool isApplicationBackgrounded() override { return backgrounded; }
  bool isApplicationForegrounded() override { return !backgrounded; }

  void enterBackground() {
    // The flag changes before the observers are told, so one that asks for the state during the
    // call sees the new one.
    backgrounded = true;
    for (const auto& weak : observers)
      if (auto observer = weak.lock()) observer->applicationDidEnterBackground();
  }
  void enterForeground() {
    backgrounded = false;
    for (const auto& weak : observers)
      if (auto observer = weak.lock()) observer->applicationWillEnterForeground();
  }

  std::vector<std::weak_ptr<MXKApplicationLifecycleObserver>> observers;
  std::function<void()> expiration;
  int begun = 0;
  unsigned long lastIdentifier = 0;
  std::vector<unsigned long> ended;
  // Set to false, it stands for an application that is terminating.
  bool sceneConnected = true;
  bool backgrounded = false;
};

class FakeApplication : public MXKApplicationPrimitives {
 public:
  explicit FakeApplication(std::shared_ptr<FakeLifecycle> lifecycle) : lifecycle_(std::move(lifecycle)) {}
  bool isRightToLeft() override { return false; }
  std::shared_ptr<MXKApplicationLifecyclePrimitives> lifecycle() override { return lifecycle_; }

 private:
  std::shared_ptr<FakeLifecycle> lifecycle_;
};

// The lifecycle is reached through the UI primitives and their application object. FakeUI and
// FakeApplication exist only to pass the test's FakeLifecycle along that chain; the rest of the UI
// does nothing.
class FakeUI : public MXKNoOpUIPrimitives {
 public:
  explicit FakeUI(std::shared_ptr<FakeLifecycle> lifecycle)
      : application_(std::make_shared<FakeApplication>(std::move(lifecycle))) {}
  std::shared_ptr<MXKApplicationPrimitives> application() override { return application_; }

 private:
  std::shared_ptr<MXKApplicationPrimitives> application_;
};

// Listens only to the notifications posted by the given proxy, so those of another proxy do not
// count. The callbacks capture this, so a Recorder must stay where it was made.
class Recorder {
 public:
  explicit Recorder(const std::shared_ptr<PFObject>& proxy) {
    for (const char* name : {MXKMentorixDaemonProxyDidSuspendNotificationsNotification,
                             MXKMentorixDaemonProxyDidResumeNotificationsNotification})
      tokens_.push_back(PFNotificationCenter::defaultCenter().addObserverForName(
          name, proxy, nullptr, [this, name](const PFNotification&) { names.push_back(name); }));
  }
  std::vector<std::string> names;

 private:
  std::vector<PFCancelableRef> tokens_;
};

class SuspenderTest : public DaemonControlTest {
 protected:
  // Replaces the base set-up without calling it, since that would install primitives without the
  // fake UI. It has to run before a proxy is made, because the proxy's suspender registers with
  // the lifecycle when it is created.
  void SetUp() override {
    lifecycle = std::make_shared<FakeLifecycle>();
    MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>(std::make_shared<FakeUI>(lifecycle), nullptr,
                                                                     nullptr, nullptr, nullptr, nullptr, nullptr,
                                                                     nullptr, nullptr, nullptr, nullptr));
    daemon = MXKDaemon::sharedDaemon();
  }
  std::shared_ptr<FakeLifecycle> lifecycle;
};

// Makes its operations on a client that is never given a transport, and keeps them so that a test
// can count the requests and wait for them to fail.
class UnconnectedPerformer : public LSKRequestPerformingProtocol {
 public:
  std::shared_ptr<KXTRemoteTaskOperation> operationForRequest(const std::shared_ptr<KXTTaskRequest>& request) override {
    operations.push_back(client_->prepareTaskOperationForRequest(request));
    return operations.back();
  }
  std::vector<std::shared_ptr<KXTRemoteTaskOperation>> operations;

 private:
  std::shared_ptr<KXTTaskClient> client_ = std::make_shared<KXTTaskClient>();
};

// Held as strings so that the recorded names are compared by content and not by pointer.
const std::string kSuspended = MXKMentorixDaemonProxyDidSuspendNotificationsNotification;
const std::string kResumed = MXKMentorixDaemonProxyDidResumeNotificationsNotification;

TEST_F(SuspenderTest, BackgroundSuppressesOnceConfirmedAndForegroundResumes) {
  auto proxy = connectedProxy();
  Recorder recorder(proxy);
  // The proxy's own suspender is the one observer, so the lifecycle events below reach nothing
  // else.
  ASSERT_EQ(lifecycle->observers.size(), 1u);

  lifecycle->enterBackground();
  lifecycle->enterBackground();  // a second request would be one too many
  EXPECT_EQ(lifecycle->begun, 1) << "a background task covers the time until the daemon confirms";
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return !recorder.names.empty(); }));
  EXPECT_EQ(recorder.names, std::vector<std::string>{kSuspended});
  // The first task of the fake has identifier 1; a single entry shows that it was ended once.
  EXPECT_EQ(lifecycle->ended, std::vector<unsigned long>{1}) << "confirmation ends the background task";

  lifecycle->enterForeground();
  // The loop is not run in between: the resume is announced within the call, without waiting for
  // the daemon.
  EXPECT_EQ(recorder.names, (std::vector<std::string>{kSuspended, kResumed}));
  // Nothing is suspended any more, so a second return to the foreground must stay silent.
  lifecycle->enterForeground();
  EXPECT_EQ(recorder.names.size(), 2u);
}

TEST_F(SuspenderTest, NothingIsSuppressedWhileTerminatingAndAnAppStartingInTheBackgroundSuppressesAtOnce) {
  {
    auto proxy = connectedProxy();
    Recorder recorder(proxy);
    lifecycle->sceneConnected = false;
    lifecycle->enterBackground();
    // Silence has no event to wait for, so the loop gets a few passes before the checks.
    for (int i = 0; i < 5; ++i) PFRunLoop::main().runPending();
    EXPECT_EQ(lifecycle->begun, 0);
    EXPECT_TRUE(recorder.names.empty());
    // The second half uses the same fake lifecycle, and the first proxy's suspender must no longer
    // react to it.
    proxy->notificationSuspender()->invalidate();
  }

  lifecycle->sceneConnected = true;
  // Only the state is set, and no observer is told: the new proxy has to find out for itself that
  // the application is already in the background.
  lifecycle->backgrounded = true;
  // connectedProxy() is avoided here because it runs the main loop, and the announcement could go
  // out before the recorder listens.
  auto proxy = MXKMentorixDaemonProxy::proxyWithLessonaryAppBundleURLIsLocal(std::nullopt, true);
  Recorder recorder(proxy);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return !recorder.names.empty(); }));
  EXPECT_EQ(recorder.names, std::vector<std::string>{kSuspended});
}

TEST_F(SuspenderTest, AnExpiredBackgroundTaskIsEndedAndARefusedSuppressionNeverAnnouncesAResume) {
  // Requests through a client that never connects fail as they start.
  auto unconnected = std::make_shared<UnconnectedPerformer>();
  auto suspender = MXKDaemonNotificationSuspender::suspenderWithDaemonProxy(unconnected);
  // Counts suspend and resume announcements together, as neither may appear in this test.
  int announcements = 0;
  std::vector<PFCancelableRef> tokens;
  for (const char* name : {MXKSuspenderDidSuspendDaemonNotifications, MXKSuspenderDidResumeDaemonNotifications})
    tokens.push_back(PFNotificationCenter::defaultCenter().addObserverForName(
        name, suspender, nullptr, [&](const PFNotification&) { ++announcements; }));

  suspender->suspendNotifications();
  ASSERT_EQ(lifecycle->begun, 1);
  // Called before the loop runs, so the task ends by expiry first and the failed request comes
  // after it. This is the order in which the task could be ended twice.
  lifecycle->expiration();
  EXPECT_EQ(lifecycle->ended, std::vector<unsigned long>{1});
  ASSERT_EQ(unconnected->operations.size(), 1u);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return unconnected->operations[0]->isFinished(); }));
  // The request's failure may still be on its way to the suspender when the operation is finished;
  // these passes let it arrive.
  for (int i = 0; i < 5; ++i) PFRunLoop::main().runPending();
  EXPECT_EQ(announcements, 0) << "a suppression the daemon never confirmed ends silently";
  EXPECT_EQ(lifecycle->ended.size(), 1u) << "an ended background task is not ended twice";

  // After the failure the suspender can try again.
  suspender->suspendNotifications();
  // A new task and a new request show that the failure cleared the pending state; otherwise this
  // call would be ignored, as a repeated entry into the background is.
  EXPECT_EQ(lifecycle->begun, 2);
  EXPECT_EQ(unconnected->operations.size(), 2u);
  // The second task is still open, and invalidating the suspender must end it: identifier 2
  // follows 1, each of them once.
  suspender->invalidate();
  EXPECT_EQ(lifecycle->ended, (std::vector<unsigned long>{1, 2}));
}

}  // namespace
