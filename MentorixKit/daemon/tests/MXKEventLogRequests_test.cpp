// The event-log requests through the daemon's table, as an app sends them:
// the store's facts, a pair's log and the class-session activity, with the
// active class and without.
#include <gtest/gtest.h>

#include "MentorixKit/classsession/MXKFetchClassSessionActivityResultObject.h"
#include "MentorixKit/classsession/MXKFetchStudentEventLogResultObject.h"
#include "MentorixKit/catalog/MXKCourseResultPayloads.h"
#include "MentorixKit/classsession/MXKLessonaryManager.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/daemon/MXKDaemon.h"
#include "MentorixKit/protocol/MXKClassSessionRequests.h"
#include "MentorixKit/protocol/MXKCourseRequests.h"
#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"

namespace {

// Holds the shared daemon next to the proxy, so a test can change the daemon's state directly and
// then see the effect through requests sent the way an app sends them.
class EventLogRequestsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>());
    daemon = MXKDaemon::sharedDaemon();
    proxy = MXKMentorixDaemonProxy::proxyWithLessonaryAppBundleURLIsLocal(std::nullopt, true);
    // The proxy connects asynchronously, so the main loop is turned until it reports the state. A
    // failed ASSERT here makes gtest skip the test body, which would otherwise send requests
    // without a connection.
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return proxy->currentStateName() == "Connected"; }));
  }
  void TearDown() override {
    PFErrorRef ignored;
    // The test makes its course the active one in the daemon; a null identifier undoes that. gtest
    // runs TearDown after a failed ASSERT too, and daemon is assigned before the one in SetUp, so
    // the pointer is set here even when the connection was not made.
    EXPECT_TRUE(daemon->lessonaryManager()->setActiveCourseIdentifier(nullptr, &ignored));
  }
  // Returns the operation instead of its result, because callers check error() for refusals and
  // resultObject() for answers. If it does not finish in time, the EXPECT records the failure and
  // the unfinished operation is still returned.
  KXTRemoteTaskOperationRef perform(std::shared_ptr<KXTTaskRequest> request) {
    auto operation = proxy->operationForRequest(std::move(request));
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return operation->isFinished(); }));
    return operation;
  }
  FWFControlGroupIdentifierRef createCourse(const std::string& name) {
    auto request = std::make_shared<MXKCreateCourseRequest>();
    request->setCourseName(name);
    auto result = std::dynamic_pointer_cast<MXKCreateCourseResultObject>(perform(request)->resultObject());
    // The cast gives null for a missing result as well as for one of another type, so every
    // failure ends in a null identifier that the caller has to check.
    return result && result->course() ? result->course()->courseIdentifier() : nullptr;
  }

  std::shared_ptr<MXKDaemon> daemon;
  std::shared_ptr<MXKMentorixDaemonProxy> proxy;
};

TEST_F(EventLogRequestsTest, TheDaemonAnswersTheEventLogRequests) {
  auto info = perform(std::make_shared<MXKFetchEventLogStoreInfoRequest>());
  ASSERT_EQ(info->error(), nullptr) << PFVerboseDescription(info->error());
  auto facts = std::dynamic_pointer_cast<MXKFetchEventLogStoreInfoResultObject>(info->resultObject());
  ASSERT_NE(facts, nullptr);
  ASSERT_TRUE(facts->info());
  // Kept as a named value because stringValue() hands out a pointer, which is used again below.
  const PFValue path = PFValue(*facts->info())["databaseFilePath"];
  ASSERT_NE(path.stringValue(), nullptr);
  // Only the end of the path is compared; the folder in front of it is left open.
  EXPECT_TRUE(path.stringValue()->ends_with("/EventLogs/EventLogs.db")) << *path.stringValue();

  auto course = createCourse("Chemistry");
  ASSERT_NE(course, nullptr);
  auto activityRequest = std::make_shared<MXKFetchClassSessionActivityRequest>();
  // The same request object is sent before and after the course becomes active, so only the
  // daemon's state can explain the different answers.
  activityRequest->setCourseIdentifier(course);
  // Not the active class: no activity data.
  auto refused = perform(activityRequest);
  ASSERT_NE(refused->error(), nullptr);
  EXPECT_EQ(refused->error()->domain(), MXKErrorDomain);
  EXPECT_EQ(refused->error()->code(), MXKErrorCodeNoActivityData);

  // The active class without devices: attended by nobody.
  PFErrorRef error;
  ASSERT_TRUE(daemon->lessonaryManager()->setActiveCourseIdentifier(course, &error)) << PFVerboseDescription(error);
  auto answered = perform(activityRequest);
  ASSERT_EQ(answered->error(), nullptr) << PFVerboseDescription(answered->error());
  auto result = std::dynamic_pointer_cast<MXKFetchClassSessionActivityResultObject>(answered->resultObject());
  ASSERT_NE(result, nullptr);
  ASSERT_NE(result->classSessionActivity(), nullptr);
  EXPECT_EQ(result->classSessionActivity()->course()->courseName(), "Chemistry");
  // An empty set without an error tells "nobody attended" apart from the refusal above.
  EXPECT_TRUE(result->classSessionActivity()->attendedPairIdentifiers().empty());

  // A pair without records: an answer without a log.
  auto logRequest = std::make_shared<MXKFetchStudentEventLogRequest>();
  logRequest->setCourseIdentifier(course);
  logRequest->setPairIdentifier(std::make_shared<MXKStudentDevicePairIdentifier>("nobody", "no-device"));
  auto log = perform(logRequest);
  ASSERT_EQ(log->error(), nullptr) << PFVerboseDescription(log->error());
  auto logResult = std::dynamic_pointer_cast<MXKFetchStudentEventLogResultObject>(log->resultObject());
  ASSERT_NE(logResult, nullptr);
  EXPECT_EQ(logResult->eventLog(), nullptr);
  // Without a pair the request never reaches the store.
  logRequest->setPairIdentifier(nullptr);
  // The course is still set on the request, so the refusal can only be about the pair.
  auto invalid = perform(logRequest);
  ASSERT_NE(invalid->error(), nullptr);
  EXPECT_EQ(PFValue(invalid->error()->userInfo())["kLSKInvalidParameterErrorKey"], PFValue("request.pairIdentifier"));
}

}  // namespace
