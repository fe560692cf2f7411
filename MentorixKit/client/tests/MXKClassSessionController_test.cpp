// The class session controller against a fake daemon: one wrapped request
// per member in a batch, the retry of the failed ones, the derived groups
// and active flag, and the requests that name the fetched course.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseResultPayloads.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/catalog/MXKStudentResultPayloads.h"
#include "MentorixKit/classsession/MXKLessonaryManagerNotifierDelegate.h"
#include "MentorixKit/client/MXKClassSessionController.h"
#include "MentorixKit/client/tests/MXKClientTestSupport.h"
#include "MentorixKit/protocol/MXKCourseRequests.h"
#include "MentorixKit/protocol/MXKStudentRequests.h"
#include "platform/kestrix/KXTBatchRemoteTaskOperation.h"
#include "platform/lessonarykit/requests/LSKLockRequest.h"

namespace class_session_controller_test {

using mxk_client_test::FakeDaemon;
using mxk_client_test::FakeTask;

// The handlers read these fields when a request arrives. A test steers the controller by changing
// a field and then, where the controller must notice, posting the matching notification.
class ClassSessionControllerTest : public mxk_client_test::ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    daemon = FakeDaemon::make();
    // With no active course the answer is still a success, only without an identifier. The
    // controller has to read that as "not active" and not as a failure.
    daemon->handlers["MXKFetchActiveControlGroupIdentifierRequest"] = [this](FakeTask& task) {
      auto result = std::make_shared<MXKFetchActiveControlGroupIdentifierResultObject>();
      if (active) result->setGroupIdentifier(course);
      task.endOperationWithResultObject(result);
    };
    daemon->handlers["MXKFetchCoursesRequest"] = [this](FakeTask& task) {
      // Returning without ending the task leaves the request open, so the controller stays without
      // a course until it asks again after the flag is cleared.
      if (holdCourse) return;  // never answered: the record has not come yet
      MXKCourse::Fields fields;
      fields.identifier = course;
      fields.name = "Biology";
      fields.mentorixIdentifiers = std::vector<std::string>{"teacher-1"};
      MXKObjectKeyedDictionary<FWFControlGroupIdentifier, MXKCourse> courses;
      courses[course] = std::make_shared<MXKCourse>(fields);
      auto result = std::make_shared<MXKFetchCoursesResultObject>();
      result->setCoursesByIdentifier(std::move(courses));
      task.endOperationWithResultObject(result);
    };
    daemon->handlers["MXKFetchStudentGroupsRequest"] = [this](FakeTask& task) {
      std::map<std::string, std::shared_ptr<MXKTeacherCreatedGroup>> groups;
      // A teacher group that shares its identifier with the all-students group.
      auto group = std::make_shared<MXKTeacherCreatedGroup>("ALL", course);
      group->setGroupName(std::string("Mine"));
      groups["ALL"] = group;
      auto result = std::make_shared<MXKFetchStudentGroupsResultObject>();
      result->setGroupsByIdentifier(std::move(groups));
      task.endOperationWithResultObject(result);
    };
    daemon->handlers["MXKDeleteStudentsRequest"] = [](FakeTask& task) { task.endOperationWithResultObject(nullptr); };
    // The lock fails on the devices listed in `failing`.
    daemon->deviceHandlers["LSKLockRequest"] = [this](FakeTask& task) {
      // The task carries the wrapper that names student and device. The device is recorded before
      // success or failure is decided, so `locked` lists attempts, failed ones included.
      auto pair = std::dynamic_pointer_cast<MXKStudentDevicePairRequest>(task.request())->studentDevicePairIdentifier();
      locked.push_back(*pair->deviceIdentifier());
      if (failing.count(*pair->deviceIdentifier())) return task.endOperationWithError(PFError::errorWithDomain("test", 4));
      task.endOperationWithResultObject(nullptr);
    };
    // Connected once the handlers are in place. The controller is left to the tests, because its
    // first fetches depend on flags such as holdCourse.
    proxy = daemon->connectProxy();
  }

  // Makes a member directly with its pair set, so the batch tests need no students or devices on
  // the daemon.
  static MXKClassMemberRef member(const std::string& student, const std::string& device) {
    auto member = MXKClassMember::initWithStudentIdentifier(student);
    member->setStudentDevicePairIdentifier(std::make_shared<MXKStudentDevicePairIdentifier>(student, device));
    return member;
  }
  // A batch counts as finished even when some of its operations failed, so true says nothing about
  // success; look at the errors of the operations. The test must have created the controller
  // first.
  bool runBatch(const std::shared_ptr<KXTBatchRemoteTaskOperation>& batch) {
    controller->enqueueOperation(batch);
    return runUntil([&] { return batch->isFinished(); });
  }

  std::shared_ptr<FakeDaemon> daemon;
  std::shared_ptr<MXKMentorixDaemonProxy> proxy;
  std::shared_ptr<MXKClassSessionController> controller;
  FWFControlGroupIdentifierRef course = std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 7);
  bool active = false;
  bool holdCourse = false;
  std::set<std::string> failing;
  std::vector<std::string> locked;
};

TEST_F(ClassSessionControllerTest, LockEachMemberThenRetryOnlyTheFailedOnes) {
  controller = MXKClassSessionController::initWithDaemonProxyCourseIdentifier(proxy, course);
  auto lock = std::make_shared<LSKLockRequest>();
  lock->setLockedByLabel(std::string("Ms. Teacher"));
  std::vector<MXKClassMemberRef> members{member("s1", "d1"), member("s2", "d2"), member("s3", "d3"), member("s4", "d4")};
  // The second and fourth members fail, so successes and failures alternate and a mix-up in the
  // order would show.
  failing = {"d2", "d4"};

  // No members gives a batch without operations, not a null pointer, so callers need no special
  // case.
  EXPECT_TRUE(controller->operationToPerformRequestOnClassMembers(lock, {})->remoteTaskOperations().empty());
  auto batch = controller->operationToPerformRequestOnClassMembers(lock, members);
  ASSERT_EQ(batch->remoteTaskOperations().size(), 4u);
  // Operations stand in the order of the members passed in: operation i belongs to member i. A
  // caller needs this to tell whose request failed.
  for (std::size_t i = 0; i < members.size(); ++i) {
    auto wrapped = std::dynamic_pointer_cast<MXKStudentDevicePairRequest>(batch->remoteTaskOperations()[i]->request());
    ASSERT_NE(wrapped, nullptr);
    EXPECT_EQ(wrapped->remoteRequest(), lock) << "one request object for every member";
    EXPECT_TRUE(wrapped->studentDevicePairIdentifier()->isEqual(*members[i]->studentDevicePairIdentifier()));
  }
  ASSERT_TRUE(runBatch(batch));
  // Collected in batch order, so failed[0] belongs to s2 and failed[1] to s4.
  std::vector<std::shared_ptr<KXTRemoteTaskOperation>> failed;
  for (const auto& operation : batch->remoteTaskOperations())
    if (operation->error()) failed.push_back(operation);
  ASSERT_EQ(failed.size(), 2u);
  EXPECT_EQ(batch->remoteTaskOperations()[0]->error(), nullptr);
  EXPECT_NE(batch->remoteTaskOperations()[1]->error(), nullptr);

  // The retry resends exactly the failed members' own wrapped requests.
  locked.clear();
  // With this set empty the second attempt can succeed, and with the record of the first four
  // attempts cleared, `locked` will show the retry alone.
  failing.clear();
  auto retry = controller->operationToRetryTaskOperations(failed);
  ASSERT_EQ(retry->remoteTaskOperations().size(), 2u);
  // The same request object is sent again, so the retry needs neither the members nor the original
  // lock request.
  EXPECT_EQ(retry->remoteTaskOperations()[0]->request(), failed[0]->request());
  ASSERT_TRUE(runBatch(retry));
  // Sorted so that the check does not depend on the order in which the devices were served.
  std::sort(locked.begin(), locked.end());
  EXPECT_EQ(locked, (std::vector<std::string>{"d2", "d4"}));
  for (const auto& operation : retry->remoteTaskOperations()) EXPECT_EQ(operation->error(), nullptr);
}

TEST_F(ClassSessionControllerTest, GroupsActiveAndCourseNamingRequests) {
  holdCourse = true;
  controller = MXKClassSessionController::initWithDaemonProxyCourseIdentifier(proxy, course);
  // The course will not arrive while it is held back, so there is nothing to wait for; the barrier
  // stands in for a wait.
  barrier(proxy);
  // Before the course record: the delete names no course.
  auto ann = member("s-ann", "d-a1");
  auto annElsewhere = member("s-ann", "d-a2");
  // The operation is built but not queued, because only the contents of its request matter here.
  auto early = controller->operationToDeleteClassMembers({ann, annElsewhere});
  auto earlyRequest = std::dynamic_pointer_cast<MXKDeleteStudentsRequest>(early->request());
  ASSERT_NE(earlyRequest, nullptr);
  EXPECT_EQ(earlyRequest->courseIdentifier(), nullptr);
  EXPECT_EQ(earlyRequest->studentIdentifiers(), (std::vector<std::string>{"s-ann", "s-ann"}))
      << "a student with two devices is listed twice";
  EXPECT_FALSE(controller->isActive());

  holdCourse = false;
  int activeAnnouncements = 0;
  // Two notifications follow, one about the active course and one about the course record. Just
  // one of them changes the flag, so one announcement is expected.
  auto token = controller->addObserver("active", 0, [&](const PFKeyValueChange&) { ++activeAnnouncements; });
  active = true;
  daemon->post(MXKActiveCourseIdentifierDidChangeNotificationName);
  // The first course request was never answered. This notification makes the controller ask again,
  // and with holdCourse off it now gets the record.
  daemon->post(MXKCoursesDidChangeNotificationName);
  ASSERT_TRUE(runUntil([&] { return controller->isActive() && controller->course(); }));
  EXPECT_EQ(activeAnnouncements, 1);
  auto late = std::dynamic_pointer_cast<MXKDeleteStudentsRequest>(controller->operationToDeleteClassMembers({ann})->request());
  ASSERT_TRUE(late && late->courseIdentifier());
  EXPECT_TRUE(late->courseIdentifier()->isEqual(*course));

  // Status groups first, teacher groups last; a shared identifier resolves
  // to the teacher's group.
  ASSERT_TRUE(runUntil([&] { return controller->groupsController()->groups().size() == 1; }));
  auto groups = controller->groups();
  // Only a lower bound and the two ends are checked, which leaves room for further status groups
  // in between.
  ASSERT_GE(groups.size(), 2u);
  EXPECT_EQ(groups.front()->groupIdentifier(), "ALL");
  // Both groups have the identifier "ALL", so this flag shows that the front one is the built-in
  // group and not the teacher's.
  EXPECT_EQ(groups.front()->isEditable(), false);
  EXPECT_EQ(groups.back()->groupName(), "Mine");
  EXPECT_EQ(controller->groupWithIdentifier("ALL")->groupName(), "Mine");
  EXPECT_EQ(controller->groupWithIdentifier("nobody"), nullptr);

  // The notification does not carry the new state; the controller learns it from the next answer,
  // which no longer names a course.
  active = false;
  daemon->post(MXKActiveCourseIdentifierDidChangeNotificationName);
  ASSERT_TRUE(runUntil([&] { return !controller->isActive(); }));
}

}  // namespace class_session_controller_test
