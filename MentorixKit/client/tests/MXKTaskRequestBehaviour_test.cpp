// How outcomes of teacher actions are judged: the effective error, retry
// through the pair request, the waiting-for-unlock classes, the teacher's
// own request and the locked-by labels; and the time-ago text.

#include <gtest/gtest.h>

#include "MentorixKit/client/MXKClassSessionController.h"
#include "MentorixKit/client/MXKTaskRequestBehaviourAdditions.h"
#include "MentorixKit/client/MXKTimeIntervalAgoDescription.h"
#include "MentorixKit/client/MXKUnassignUserRequest.h"
#include "MentorixKit/client/tests/MXKActionTestSupport.h"
#include "MentorixKit/client/tests/MXKClientTestSupport.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/protocol/MXKDeviceRequestWrappers.h"
#include "MentorixKit/protocol/MXKTaskRequestAdditions.h"
#include "platform/kestrix/KXTError.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/requests/LSKLockRequest.h"
#include "platform/lessonarykit/requests/LSKLogOutUserRequest.h"
#include "platform/lessonarykit/requests/LSKOpenAppRequest.h"
#include "platform/lessonarykit/requests/LSKOpenURLRequest.h"
#include "platform/lessonarykit/requests/LSKStartAppLockRequest.h"
#include "platform/lessonarykit/requests/LSKUnlockRequest.h"

namespace {
// Adds nothing to the shared client fixture; it only gives these tests a suite name of their own.
class RequestBehaviourTest : public mxk_client_test::ClientTest {};

// The underlying key is left out when there is no inner error, so a plain error ends the chain.
// Nesting calls builds a chain from the outside in.
PFErrorRef behaviourError(const char* domain, long code, PFErrorRef underlying = nullptr) {
  PFValue::Dictionary info;
  if (underlying) info[PFUnderlyingErrorKey] = PFErrorValue(underlying);
  return PFError::errorWithDomain(domain, code, info);
}

// Only the wrapped request is set, which is all that the rules tested here look at.
std::shared_ptr<MXKStudentDevicePairRequest> behaviourPair(std::shared_ptr<KXTTaskRequest> request) {
  auto pair = std::make_shared<MXKStudentDevicePairRequest>();
  pair->setRemoteRequest(std::move(request));
  return pair;
}

TEST_F(RequestBehaviourTest, EffectiveErrorsByRequestClass) {
  // These errors are shared pointers and the checks compare them by pointer, so a passing check
  // means the same error object was handed back, not an equal copy.
  const auto lost = KXTErrorWithCodeAndUserInfo(KXTErrorConnectionLost);
  const auto cancelled = KXTErrorWithCodeAndUserInfo(KXTErrorCancelled);
  const auto offline = behaviourError(LSKErrorDomain, 4);
  const auto custom = MXKErrorWithCodeAndUserInfo(MXKErrorCodeRequiresProximity, nullptr);

  auto assign = std::make_shared<LSKAssignUserRequest>();
  // For an assign request a lost connection or a cancellation counts as no error at all, while
  // another error such as code 4 passes through untouched.
  EXPECT_EQ(mxk_effectiveErrorForErrorForClassMember(*assign, lost, nullptr), nullptr);
  EXPECT_EQ(mxk_effectiveErrorForErrorForClassMember(*assign, cancelled, nullptr), nullptr);
  EXPECT_EQ(mxk_effectiveErrorForErrorForClassMember(*assign, offline, nullptr), offline);
  auto unassign = std::make_shared<MXKUnassignUserRequest>();
  // The lost connection is passed in, yet the custom error comes back, so the mark is looked at
  // before the passed error is judged.
  setMxk_customError(*unassign, custom);
  EXPECT_EQ(mxk_effectiveErrorForErrorForClassMember(*unassign, lost, nullptr), custom) << "the custom error wins";

  auto logOut = std::make_shared<LSKLogOutUserRequest>();
  // Log-out drops a lost connection as assign does, but the mark has no effect: with a real error
  // that error is returned, and with none the result stays null.
  setMxk_customError(*logOut, custom);
  EXPECT_EQ(mxk_effectiveErrorForErrorForClassMember(*logOut, lost, nullptr), nullptr);
  EXPECT_EQ(mxk_effectiveErrorForErrorForClassMember(*logOut, offline, nullptr), offline);
  EXPECT_EQ(mxk_effectiveErrorForErrorForClassMember(*logOut, nullptr, nullptr), nullptr) << "log-out ignores it";

  auto appLock = std::make_shared<LSKStartAppLockRequest>();
  const auto innermost = behaviourError(LSKErrorDomain, 122);
  // Codes 1, 2 and 122 are nested in that order, and for an app lock the last one, 122, is
  // returned. An error with nothing beneath it is returned as it is.
  const auto chain = behaviourError(LSKErrorDomain, 1, behaviourError(LSKErrorDomain, 2, innermost));
  EXPECT_EQ(mxk_effectiveErrorForErrorForClassMember(*appLock, chain, nullptr), innermost);
  EXPECT_EQ(mxk_effectiveErrorForErrorForClassMember(*appLock, offline, nullptr), offline);

  // The custom error counts whether it sits on the pair request or on the request it wraps.
  auto lock = std::make_shared<LSKLockRequest>();
  auto onPair = behaviourPair(lock);
  setMxk_customError(*onPair, custom);
  // No error is passed in and the result is still the custom one, so a mark turns even a clean
  // outcome into a failure.
  EXPECT_EQ(mxk_effectiveErrorForErrorForClassMember(*onPair, nullptr, nullptr), custom);
  auto innerLock = std::make_shared<LSKLockRequest>();
  setMxk_customError(*innerLock, custom);
  // Here the mark on the wrapped lock also replaces a real error, so callers see the custom error
  // and not code 4.
  EXPECT_EQ(mxk_effectiveErrorForErrorForClassMember(*behaviourPair(innerLock), offline, nullptr), custom);
  EXPECT_EQ(mxk_effectiveErrorForErrorForClassMember(*behaviourPair(assign), lost, nullptr), nullptr)
      << "a wrapper follows the wrapped class's rule";

  // The three tasks cover the three outcomes of one assign request: no error, an error that its
  // rule drops, and an error that its rule keeps.
  auto ok = mxk_action_test::endedTask(assign, nullptr, false);
  auto dropped = mxk_action_test::endedTask(assign, lost, false);
  auto refused = mxk_action_test::endedTask(assign, offline, false);
  auto batch = std::make_shared<KXTBatchRemoteTaskOperation>(std::vector<std::shared_ptr<KXTRemoteTaskOperation>>{ok, dropped, refused});
  mxk_action_test::runBatch(batch);
  EXPECT_TRUE(mxk_isEffectiveSuccessWithOperation(*assign, *ok));
  EXPECT_TRUE(mxk_isEffectiveSuccessWithOperation(*assign, *dropped));
  EXPECT_FALSE(mxk_isEffectiveSuccessWithOperation(*assign, *refused));
  // Only the refused task is listed. The dropped one ended with an error but counts as a success,
  // so failures must be taken from here and not by testing each task for an error.
  EXPECT_EQ(mxk_failedRemoteOperations(*batch), (MXKRemoteTaskOperations{refused}));
}

TEST_F(RequestBehaviourTest, RetryRuleLooksThroughThePairRequest) {
  const auto custom = MXKErrorWithCodeAndUserInfo(MXKErrorCodeRequiresProximity, nullptr);
  auto lock = std::make_shared<LSKLockRequest>();
  EXPECT_TRUE(mxk_isRetryable(*lock));
  auto pair = behaviourPair(lock);
  EXPECT_TRUE(mxk_isRetryable(*pair));
  // The mark goes on the pair and not on the lock it wraps. Looking for marks runs from the pair
  // inwards, so the lock on its own stays retryable.
  setMxk_customError(*pair, custom);
  EXPECT_FALSE(mxk_isRetryable(*pair)) << "marked on the pair";
  EXPECT_TRUE(mxk_isRetryable(*lock)) << "the lock itself carries no mark";
  auto marked = std::make_shared<LSKAssignUserRequest>();
  setMxk_customError(*marked, custom);
  EXPECT_FALSE(mxk_isRetryable(*marked));
  EXPECT_FALSE(mxk_isRetryable(*behaviourPair(marked))) << "marked on the wrapped request";
  auto unlock = std::make_shared<LSKUnlockRequest>();
  setMxk_customError(*unlock, custom);
  // The same mark that blocks a lock or an assign request does not block an unlock, so the retry
  // rule depends on the request's class as well as on the mark.
  EXPECT_TRUE(mxk_isRetryable(*unlock)) << "classes without a rule are always retryable";

  // The class session's retry leaves a marked member out.
  auto daemon = mxk_client_test::FakeDaemon::make();
  auto proxy = daemon->connectProxy();
  auto session = MXKClassSessionController::initWithDaemonProxyCourseIdentifier(
      proxy, std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 3));
  // Both tasks ended in an error. The first wraps an unmarked lock and may be retried; the second
  // carries the pair marked above and may not.
  auto reachable = mxk_action_test::endedTask(std::make_shared<LSKLockRequest>(), behaviourError(LSKErrorDomain, 4));
  auto remote = KXTRemoteTaskOperation::invalidRemoteTaskWithRequest(pair, custom);
  auto retry = session->operationToRetryTaskOperations({reachable, remote});
  ASSERT_EQ(retry->remoteTaskOperations().size(), 1u);
  // The retry is built around the very same request object, so a change made to that request
  // afterwards shows in both operations.
  EXPECT_EQ(retry->remoteTaskOperations().front()->request(), reachable->request());
}

TEST_F(RequestBehaviourTest, WaitingForUnlockTakeMeThereTooAndLockedByLabels) {
  // A subclass defined only here shows that the list of allowed classes also admits their
  // subclasses, not just exact types.
  class ChildOpenURLRequest : public LSKOpenURLRequest {};
  EXPECT_EQ(mxk_requestClassesAllowedToDisplayWaitingForUnlockStatus().size(), 4u);
  EXPECT_TRUE(mxk_allowedToDisplayWaitingForUnlockStatus(LSKStartAppLockRequest()));
  // The pair request is not itself the point: it is allowed because of the open-app request it
  // wraps.
  EXPECT_TRUE(mxk_allowedToDisplayWaitingForUnlockStatus(*behaviourPair(std::make_shared<LSKOpenAppRequest>())));
  EXPECT_FALSE(mxk_allowedToDisplayWaitingForUnlockStatus(LSKLockRequest()));
  EXPECT_TRUE(mxk_allowedToDisplayWaitingForUnlockStatus(ChildOpenURLRequest()));

  auto appLock = std::make_shared<LSKStartAppLockRequest>();
  appLock->setBundleIdentifier(std::string("com.example.atlas"));
  // The teacher must not lock their own device, so an app lock turns into a plain open-app request
  // for the same bundle identifier.
  auto open = std::dynamic_pointer_cast<LSKOpenAppRequest>(mxk_takeMeThereTooRequest(appLock));
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->bundleIdentifier(), appLock->bundleIdentifier());
  auto navigate = std::make_shared<LSKOpenURLRequest>();
  navigate->setURL(PFURL::URLWithString("https://example.org/map"));
  // Without the lock flag the same object is returned. With it, a new request is made with the
  // flag cleared and the URL kept, and the original keeps its flag because it is still the one
  // meant for the students.
  EXPECT_EQ(mxk_takeMeThereTooRequest(navigate), navigate);
  navigate->setLockInApp(true);
  auto unlocked = std::dynamic_pointer_cast<LSKOpenURLRequest>(mxk_takeMeThereTooRequest(navigate));
  ASSERT_NE(unlocked, nullptr);
  EXPECT_NE(unlocked, navigate);
  EXPECT_FALSE(unlocked->lockInApp());
  EXPECT_TRUE(navigate->lockInApp());
  EXPECT_EQ(unlocked->URL(), navigate->URL());
  auto lock = std::make_shared<LSKLockRequest>();
  // A request with no version for the teacher comes back as the same object, so the result has to
  // be checked by class before it is run.
  EXPECT_EQ(mxk_takeMeThereTooRequest(lock), lock);

  struct Label {
    std::optional<std::string> name;
    long platform;
    const char* text;
  };
  // Name and platform fall back separately: a missing name reads "your teacher", and a platform
  // other than 1 or 2, such as 5 or 0, reads "device".
  for (const Label& label : std::vector<Label>{{std::nullopt, 5, "This device has been locked by your teacher"},
                                              {std::nullopt, 1, "This Slatex has been locked by your teacher"},
                                              {std::nullopt, 2, "This Deskon has been locked by your teacher"},
                                              {"Ms. Quill", 1, "This Slatex has been locked by Ms. Quill"},
                                              {"Ms. Quill", 2, "This Deskon has been locked by Ms. Quill"},
                                              {"Ms. Quill", 0, "This device has been locked by Ms. Quill"}}) {
    auto labelled = mxk_lockRequestWithMentorixNameTargetPlatform(label.name, label.platform);
    EXPECT_TRUE(labelled->handlesNotifications());
    EXPECT_EQ(labelled->lockedByLabel(), label.text);
  }
}

TEST(MXKTimeIntervalAgoDescription, TextsAtTheirBoundaries) {
  struct Row {
    double seconds;
    const char* text;
  };
  // The rows sit on both sides of each limit. Seconds are rounded to the nearest, so 10.5 becomes
  // 11 and leaves "Just now", and 59.5 becomes 60 and reads as a minute. Larger units are cut off:
  // 3599 seconds is 59.98 minutes and reads 59, and 86399 is 23.99 hours and reads 23.
  for (const Row& row : std::vector<Row>{{0, "Just now"},
                                         {10.4, "Just now"},
                                         {10.5, "Less than a minute ago"},
                                         {59.4, "Less than a minute ago"},
                                         {59.5, "1 minute ago"},
                                         {3599, "59 minutes ago"},
                                         {3600, "1 hour ago"},
                                         {86399, "23 hours ago"},
                                         {86400, "1 day ago"},
                                         {5 * 86400 + 3, "5 days ago"},
                                         {2e6 * 86400, "2,000,000 days ago"}}) {
    EXPECT_EQ(MXKTimeIntervalAgoDescription(row.seconds).stringValue(), row.text) << row.seconds;
  }
  // A fixed reference date keeps the ages below exact; with the real clock an age of 59 could slip
  // to 60 and change the expected interval.
  const PFDate now(1000000);
  // The interval follows how fast the text can change: an age of 59 seconds is refreshed each
  // second, 60 seconds once a minute, and 3600 seconds every 300 seconds.
  EXPECT_EQ(MXKTimeIntervalAgoDescription::updateIntervalForDateRelativeToDate(PFDate(now.timeIntervalSinceReferenceDate() - 59), now), 1.0);
  EXPECT_EQ(MXKTimeIntervalAgoDescription::updateIntervalForDateRelativeToDate(PFDate(now.timeIntervalSinceReferenceDate() - 60), now), 60.0);
  EXPECT_EQ(MXKTimeIntervalAgoDescription::updateIntervalForDateRelativeToDate(PFDate(now.timeIntervalSinceReferenceDate() - 3600), now), 300.0);
  // A date slightly ahead of this clock reads as now instead of failing.
  auto ahead = MXKTimeIntervalAgoDescription::initWithDate(PFDate(PFDate::now().timeIntervalSinceReferenceDate() + 30));
  EXPECT_EQ(ahead->stringValue(), "Just now");
  // 7200 seconds is exactly the lower limit of two hours. Time that passes before the text is made
  // only adds to the age, so the result cannot fall back to one hour.
  EXPECT_EQ(MXKTimeIntervalAgoDescription::initWithDate(PFDate(PFDate::now().timeIntervalSinceReferenceDate() - 7200))
                ->stringValue(),
            "2 hours ago");
}

}  // namespace
