// The app side's course, all-courses and active-course controllers against
// this process's teacher daemon: they follow the daemon's catalog and its
// active class through its change notifications.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseResultPayloads.h"
#include "MentorixKit/catalog/MXKDeepCourse.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/classsession/MXKLessonaryManager.h"
#include "MentorixKit/client/MXKActiveCourseIdentifierController.h"
#include "MentorixKit/client/MXKConcreteAllCoursesController.h"
#include "MentorixKit/client/MXKCourseController.h"
#include "MentorixKit/client/MXKGroupController.h"
#include "MentorixKit/client/MXKGroupsController.h"
#include "MentorixKit/catalog/MXKStudentResultPayloads.h"
#include "MentorixKit/protocol/MXKStudentRequests.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/daemon/MXKDaemon.h"
#include "MentorixKit/protocol/MXKCourseRequests.h"
#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"

namespace course_controllers_against_daemon_test {

// Follows courses, the active course and student groups from a change in the daemon to the values
// and announcements of the app side's controllers. Changes are made by requests through the proxy
// or directly on the shared daemon, and the tests then run the main loop until the controllers
// agree. Observers count announcements, so that a repeated answer can be told from a real change.
// SetUp waits for the connection before a request is sent, and TearDown clears the active course,
// which would otherwise carry over to the next test.
class CourseControllersAgainstDaemonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>());
    daemon = MXKDaemon::sharedDaemon();
    proxy = MXKMentorixDaemonProxy::proxyWithLessonaryAppBundleURLIsLocal(std::nullopt, true);
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return proxy->currentStateName() == "Connected"; }));
  }
  void TearDown() override {
    PFErrorRef ignored;
    EXPECT_TRUE(daemon->lessonaryManager()->setActiveCourseIdentifier(nullptr, &ignored));
    EXPECT_TRUE(PFRunMainLoopUntilIdle());
  }

  // Runs a request to its end. The operation sits on a background queue while this thread keeps
  // the main loop turning. An error is recorded as a test failure, but the operation is still
  // returned, so callers check the result object.
  std::shared_ptr<KXTOperation> perform(const std::shared_ptr<KXTTaskRequest>& request) {
    auto operation = proxy->operationForRequest(request);
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return operation->isFinished(); }));
    EXPECT_EQ(operation->error(), nullptr) << PFVerboseDescription(operation->error());
    return operation;
  }
  std::shared_ptr<MXKCourse> createCourse(const std::string& name, std::vector<std::string> students = {}) {
    // The students are put in the catalog before the course that names them is requested. Each
    // uses its identifier as given name.
    for (const auto& identifier : students) {
      auto student = std::make_shared<MXKStudent>(identifier);
      student->setGivenName(identifier);
      student->setModifiable(true);
      daemon->courseCatalogController()->upsertStudent(student);
    }
    auto request = std::make_shared<MXKCreateCourseRequest>();
    request->setCourseName(name);
    // The list is moved from here, which is why the loop over it comes first. With no students the
    // field is left unset.
    if (!students.empty()) request->setStudentIdentifiers(std::move(students));
    auto result = std::dynamic_pointer_cast<MXKCreateCourseResultObject>(perform(request)->resultObject());
    return result ? result->course() : nullptr;
  }
  // Goes through the daemon and leaves the passed record alone, so a new name seen in a controller
  // must have come back from the daemon.
  void rename(const std::shared_ptr<MXKCourse>& course, const std::string& name) {
    auto request = std::make_shared<MXKUpdateCourseRequest>();
    request->setCourseIdentifier(course->courseIdentifier());
    request->setCourseName(name);
    perform(request);
  }
  // Accepts null, so it can be polled in wait conditions before a controller has fetched its
  // course.
  static bool named(const std::shared_ptr<MXKCourse>& course, const std::string& name) {
    return course && course->courseName() == name;
  }

  std::shared_ptr<MXKDaemon> daemon;
  std::shared_ptr<MXKMentorixDaemonProxy> proxy;
};

TEST_F(CourseControllersAgainstDaemonTest, CourseAndAllCoursesFollowTheCatalog) {
  auto course = createCourse("History");
  ASSERT_NE(course, nullptr);
  auto all = MXKConcreteAllCoursesController::initWithDaemonProxy(proxy);
  EXPECT_FALSE(all->didFinishFetch());
  // An optional without a value means "not fetched yet", which an empty list of courses could not
  // express.
  EXPECT_FALSE(all->deepCourses().has_value()) << "nothing before the first fetch";
  // Every other value is in place when "didFinishFetch" is announced.
  bool deepCoursesAtFinish = false;
  auto token = all->addObserver("didFinishFetch", PFKeyValueObservingOptionNew, [&](const PFKeyValueChange&) {
    // Sampled inside the announcement itself. Looking after the wait would not show whether the
    // courses were set before or after the flag.
    deepCoursesAtFinish = all->deepCourses().has_value() && all->courseWithIdentifier(course->courseIdentifier());
  });
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return all->didFinishFetch(); }));
  EXPECT_TRUE(deepCoursesAtFinish);
  // Asked with no location, the answer is expected to be false even after the fetch.
  EXPECT_FALSE(all->areMentorixsModifiableForLocation(nullptr));
  ASSERT_NE(all->deepCourseWithIdentifier(course->courseIdentifier()), nullptr);

  // Made with the record: it is there at once, before any answer.
  auto byRecord = MXKCourseController::initWithDaemonProxyCourse(proxy, course);
  EXPECT_EQ(byRecord->course(), course);
  auto byIdentifier = MXKCourseController::initWithDaemonProxyCourseIdentifier(proxy, course->courseIdentifier());
  EXPECT_EQ(byIdentifier->course(), nullptr);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return named(byIdentifier->course(), "History"); }));
  // Compared by pointer, since the fetched record has the same name and just its identity shows
  // that the answer has arrived.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return byRecord->course() != course; })) << "the fetched record replaces it";

  // A change in the daemon reaches all three through its notification.
  rename(course, "Ancient History");
  ASSERT_TRUE(PFRunMainLoopUntil([&] {
    return named(byIdentifier->course(), "Ancient History") && named(byRecord->course(), "Ancient History") &&
           named(all->courseWithIdentifier(course->courseIdentifier()), "Ancient History");
  }));

  // A deleted course reads as nothing.
  auto remove = std::make_shared<MXKDeleteCourseRequest>();
  remove->setCourseIdentifier(course->courseIdentifier());
  perform(remove);
  ASSERT_TRUE(PFRunMainLoopUntil([&] {
    return byIdentifier->course() == nullptr && !all->deepCourseWithIdentifier(course->courseIdentifier());
  }));
  // The flag stays set through the later updates and the deletion: it marks the first fetch and is
  // not reset by another.
  EXPECT_TRUE(all->didFinishFetch());
}

TEST_F(CourseControllersAgainstDaemonTest, ActiveCourseIsAnnouncedOnlyWhenItChanges) {
  auto course = createCourse("Music");
  ASSERT_NE(course, nullptr);
  auto controller = MXKActiveCourseIdentifierController::initWithDaemonProxy(proxy);
  // Counts from before the class is made active. The total of 1 below therefore also shows that
  // learning there was no active course was not announced.
  int announcements = 0;
  auto token = controller->addObserver("activeCourseIdentifier", PFKeyValueObservingOptionNew,
                                       [&](const PFKeyValueChange&) { ++announcements; });
  PFErrorRef error;
  // Set on the daemon's manager and not through the controller, so the controller can learn of it
  // from the daemon alone.
  ASSERT_TRUE(daemon->lessonaryManager()->setActiveCourseIdentifier(course->courseIdentifier(), &error));
  ASSERT_TRUE(PFRunMainLoopUntil([&] {
    auto active = controller->activeCourseIdentifier();
    return active && active->isEqual(*course->courseIdentifier());
  }));
  EXPECT_EQ(announcements, 1);
  // The same answer again (a reconnection's fetch) says nothing.
  controller->daemonProxyDidResumeNotifications();
  // Nothing visible is expected to happen, so there is no condition to wait for. A further fetch
  // of the same value is sent and waited for, which gives the controller's own fetch time to be
  // answered. The pending main loop work is then run before the count is read.
  auto probe = proxy->operationForRequest(std::make_shared<MXKFetchActiveControlGroupIdentifierRequest>());
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(probe);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return probe->isFinished(); }));
  PFRunLoop::main().runPending();
  EXPECT_EQ(announcements, 1);

  ASSERT_TRUE(daemon->lessonaryManager()->setActiveCourseIdentifier(nullptr, &error));
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return controller->activeCourseIdentifier() == nullptr; }));
  // Going back to no active course is a change too, and adds one announcement.
  EXPECT_EQ(announcements, 2);
}

TEST_F(CourseControllersAgainstDaemonTest, GroupsKeepTheirObjectsAndShowEditsAtOnce) {
  // Three students are enrolled but two go into the group, which leaves "g-cay" to be added later.
  auto course = createCourse("Art", {"g-ann", "g-bob", "g-cay"});
  ASSERT_NE(course, nullptr);
  auto create = std::make_shared<MXKCreateStudentGroupRequest>();
  create->setCourseIdentifier(course->courseIdentifier());
  create->setGroupName(std::string("Painters"));
  create->setStudentIdentifiers(std::vector<std::string>{"g-ann", "g-bob"});
  create->setDisplayRank(1);
  auto created = std::dynamic_pointer_cast<MXKCreateStudentGroupResultObject>(perform(create)->resultObject());
  ASSERT_TRUE(created && created->groupIdentifier());
  const std::string identifier = *created->groupIdentifier();

  auto groups = MXKGroupsController::initWithDaemonProxyCourseIdentifier(proxy, course->courseIdentifier());
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return groups->groups().size() == 1; }));
  // This pointer is kept to the end of the test: later checks read the group through it to show
  // that updates reach the same object.
  auto held = groups->groupWithIdentifier(identifier);
  ASSERT_NE(held, nullptr);
  int announcements = 0;
  auto token = groups->addObserver("groups", PFKeyValueObservingOptionNew, [&](const PFKeyValueChange&) { ++announcements; });
  // The same groups again: nothing is announced.
  groups->daemonProxyDidResumeNotifications();
  // The request serves as a marker: its result is not used, but waiting for it gives the refetch
  // time to finish before the count is checked.
  perform(std::make_shared<MXKFetchActiveControlGroupIdentifierRequest>());
  PFRunLoop::main().runPending();
  EXPECT_EQ(announcements, 0);

  auto single = MXKGroupController::initWithDaemonProxy(proxy);
  // Made without a group identifier, the controller has no group until one is set.
  EXPECT_EQ(single->group(), nullptr);
  single->setGroupIdentifier(identifier);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return single->group() != nullptr; }));
  // Adding a member already there and a new one: shown at once, no duplicate.
  auto bob = MXKClassMember::initWithStudentIdentifier("g-bob");
  auto cay = MXKClassMember::initWithStudentIdentifier("g-cay");
  auto add = single->operationToAddClassMembers({bob, cay});
  ASSERT_NE(add, nullptr);
  // Checked before the operation is queued, so the edit shows as soon as the operation is made.
  // The group of g-ann and g-bob, given g-bob and g-cay, becomes g-ann, g-bob, g-cay.
  EXPECT_EQ(single->group()->studentIdentifiers(), (std::vector<std::string>{"g-ann", "g-bob", "g-cay"}));
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(add);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return add->isFinished(); }));
  EXPECT_EQ(add->error(), nullptr);
  // The daemon's notification updates the held object in place.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return held->studentIdentifiers().size() == 3; }));
  EXPECT_EQ(groups->groupWithIdentifier(identifier), held);
  // The count was 0 before the edit, so the change of membership was announced once, although the
  // group object stayed the same.
  EXPECT_EQ(announcements, 1);

  auto remove = single->operationToRemoveClassMembers({bob});
  // Again read before queueing: g-bob is gone from this controller while the daemon has not yet
  // been asked.
  EXPECT_EQ(single->group()->studentIdentifiers(), (std::vector<std::string>{"g-ann", "g-cay"}));
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(remove);
  // Waits on the object of the other controller, which can drop to two students once the daemon
  // has carried out the removal.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return held->studentIdentifiers().size() == 2; }));

  // A deleted group leaves both controllers.
  auto drop = std::make_shared<MXKDeleteStudentGroupRequest>();
  drop->setGroup(held);
  perform(drop);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return groups->groups().empty() && single->group() == nullptr; }));
}

}  // namespace course_controllers_against_daemon_test
