// The app side's member controllers against this process's teacher daemon,
// through a daemon proxy over the in-process transport: the students and the
// pairs come from the daemon's catalog and class-session hub.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/catalog/MXKCourseResultPayloads.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/classsession/MXKLessonaryManager.h"
#include "MentorixKit/client/MXKClassMembersController.h"
#include "MentorixKit/client/MXKStudentsController.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/daemon/MXKDaemon.h"
#include "MentorixKit/protocol/MXKCourseRequests.h"
#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"

namespace client_against_daemon_test {

// Checks that members and students shown on the app side match what was written to the daemon. The
// fixture seeds students straight into the shared daemon's catalog, creates the course by a
// request over the proxy, and then waits on the main loop until the controllers show the result.
// SetUp has to see the proxy "Connected" before a request is sent. The daemon is the process-wide
// shared one, so TearDown clears its active course and drains the loop for the next test.
class ClientAgainstDaemonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>());
    daemon = MXKDaemon::sharedDaemon();
    proxy = MXKMentorixDaemonProxy::proxyWithLessonaryAppBundleURLIsLocal(std::nullopt, true);
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return proxy->currentStateName() == "Connected"; }));
  }
  void TearDown() override {
    PFErrorRef ignored;
    // Clearing the active course has to come before the idle wait, so that work it causes runs
    // while the fixture's daemon and proxy members still exist.
    EXPECT_TRUE(daemon->lessonaryManager()->setActiveCourseIdentifier(nullptr, &ignored));
    EXPECT_TRUE(PFRunMainLoopUntilIdle());
  }

  // Bypasses the proxy and writes to the catalog directly. The same identifier may be passed
  // again: the test does so with "e2e-sam2" to turn Sam into Samuel.
  void addStudent(const std::string& identifier, const std::string& given, const std::string& family) {
    auto student = std::make_shared<MXKStudent>(identifier);
    student->setGivenName(given);
    student->setFamilyName(family);
    student->setModifiable(true);
    daemon->courseCatalogController()->upsertStudent(student);
  }

  std::shared_ptr<MXKCourse> createCourse(const std::string& name, std::vector<std::string> students) {
    auto request = std::make_shared<MXKCreateCourseRequest>();
    request->setCourseName(name);
    request->setStudentIdentifiers(std::move(students));
    auto operation = proxy->operationForRequest(request);
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
    // The checks here are EXPECT, not ASSERT, because ASSERT returns without a value and so does
    // not compile in a function that returns one. The caller tests the returned course instead.
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return operation->isFinished(); }));
    EXPECT_EQ(operation->error(), nullptr);
    auto result = std::dynamic_pointer_cast<MXKCreateCourseResultObject>(operation->resultObject());
    // The cast gives null for a missing result object as well as for one of another type, and both
    // reach the caller as a null course.
    return result ? result->course() : nullptr;
  }

  // Linear search that returns the first member of the student, or null if there is none.
  static MXKClassMemberRef memberOf(const MXKClassMembersController& controller, const std::string& student) {
    for (const auto& member : controller.classMembers())
      if (member->studentDevicePairIdentifier()->studentIdentifier() == student) return member;
    return nullptr;
  }

  std::shared_ptr<MXKDaemon> daemon;
  std::shared_ptr<MXKMentorixDaemonProxy> proxy;
};

TEST_F(ClientAgainstDaemonTest, MembersComeFromTheDaemonsStudentsAndPairs) {
  addStudent("e2e-ann", "Ann", "Lee");
  addStudent("e2e-sam", "Sam", "Kay");
  addStudent("e2e-sam2", "Sam", "Ray");
  auto course = createCourse("Geography", {"e2e-ann", "e2e-sam", "e2e-sam2"});
  ASSERT_NE(course, nullptr);
  // No student identifiers are passed, and the list is expected to hold the course's three
  // students.
  auto students = MXKStudentsController::initWithDaemonProxyCourseIdentifierStudentIdentifiers(
      proxy, course->courseIdentifier(), {});
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return students->students().size() == 3; }));
  ASSERT_NE(students->studentWithIdentifier("e2e-sam2"), nullptr);
  EXPECT_EQ(students->studentWithIdentifier("e2e-sam2")->familyName(), "Ray");

  auto controller = MXKClassMembersController::initWithDaemonProxyCourseIdentifier(proxy, course->courseIdentifier());
  // The course is not the active class: its pairs are none, so each student
  // is one device-less member.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return controller->classMembers().size() == 3; }))
      << controller->classMembers().size() << " members";
  auto ann = memberOf(*controller, "e2e-ann");
  ASSERT_NE(ann, nullptr);
  EXPECT_EQ(ann->studentDevicePairIdentifier()->deviceIdentifier(), std::nullopt);
  EXPECT_EQ(ann->givenName(), "Ann");
  EXPECT_FALSE(ann->isOnline());
  // Ann's given name occurs once in the class. Sam Kay and Sam Ray share theirs, so both are
  // flagged, not just the second.
  EXPECT_FALSE(ann->nameNeedsDisambiguation());
  EXPECT_TRUE(memberOf(*controller, "e2e-sam")->nameNeedsDisambiguation());
  EXPECT_TRUE(memberOf(*controller, "e2e-sam2")->nameNeedsDisambiguation());
  EXPECT_FALSE(memberOf(*controller, "e2e-sam")->isOnline());
  // The daemon's student list changes: a refetch brings the new name.
  addStudent("e2e-sam2", "Samuel", "Ray");
  students->setStudentIdentifiers(std::vector<std::string>{"e2e-sam2"});
  // Size and name are tested together: the old list of three fails the size, and a list of one
  // that still says "Sam" fails the name.
  ASSERT_TRUE(PFRunMainLoopUntil([&] {
    auto sam2 = students->studentWithIdentifier("e2e-sam2");
    return students->students().size() == 1 && sam2 && sam2->givenName() == "Samuel";
  }));
}

}  // namespace client_against_daemon_test
