/*
 * Drives the course expiration check from fetch to acknowledgement, the daily monitor that repeats
 * it, and the alert view models that word the result. A scripted daemon answers the fetch, a
 * recording delegate stands in for the teacher's screen, and each test decides when to run the
 * stored acknowledgement. Operations run on a background queue, so the tests turn the main loop
 * until a condition holds before they look at results. The monitor's daily repeat runs against the
 * real daemon with a clock moved by hand.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "LessonaryViewModelKit/classes/expiration/LVMCourseExpirationAlertViewModels.h"
#include "LessonaryViewModelKit/classes/expiration/LVMCourseExpirationInteraction.h"
#include "LessonaryViewModelKit/classes/expiration/LVMMonitorCourseExpirationInteraction.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseExpiration.h"
#include "MentorixKit/catalog/MXKCourseResultPayloads.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/client/MXKNonStrscanStrings.h"
#include "MentorixKit/protocol/MXKCourseRequests.h"
#include "MentorixKit/protocol/MXKStudentRequests.h"
#include "app/testing/LSAAppTest.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/LSKDateAdditions.h"
#include "platform/lessonarykit/transport/LSKRequestPerformingProtocol.h"

namespace {

// Nothing reads the constant; it exists so that its initializer configures the daemon during
// static initialization, ahead of the test registrations further down in this source.
[[maybe_unused]] const bool kCourseExpirationDaemonConfigured = mxk_configureTestDaemon();

// Shows what it is asked to and keeps the acknowledgement for the test.
class RecordingDelegate : public LVMCourseExpirationInteractionDelegate {
 public:
  void interactionDidRequestToPresentExpirationAcknowledgementHandler(LVMCourseExpirationInteraction&,
                                                                      const std::shared_ptr<MXKCourseExpiration>& expiration,
                                                                      std::function<void()> handler) override {
    presented.push_back(expiration);
    // Kept instead of run, so a test can acknowledge at a moment of its choosing, twice, or after
    // a cancel. It stays set after being called.
    acknowledge = std::move(handler);
  }
  void interactionDidRequestToDismissExpiration(LVMCourseExpirationInteraction&,
                                                const std::shared_ptr<MXKCourseExpiration>& expiration) override {
    dismissed.push_back(expiration);
  }
  std::vector<std::shared_ptr<MXKCourseExpiration>> presented;
  std::vector<std::shared_ptr<MXKCourseExpiration>> dismissed;
  std::function<void()> acknowledge;
};

// The daemon proxy, counting what goes through it.
class CountingPerformer : public LSKRequestPerformingProtocol {
 public:
  explicit CountingPerformer(std::shared_ptr<LSKRequestPerformingProtocol> inner) : inner_(std::move(inner)) {}
  std::shared_ptr<KXTRemoteTaskOperation> operationForRequest(const std::shared_ptr<KXTTaskRequest>& request) override {
    // The operation is passed on unchanged. Holding a reference to it lets a test read its
    // finished state and error later, and the size of the list tells how many requests were made.
    auto operation = inner_->operationForRequest(request);
    operations.push_back(operation);
    return operation;
  }
  std::vector<std::shared_ptr<KXTRemoteTaskOperation>> operations;

 private:
  std::shared_ptr<LSKRequestPerformingProtocol> inner_;
};

std::shared_ptr<MXKCourse> makeCourse(bool modifiable) {
  // A fresh UUID per call keeps the courses of successive cases apart, so a reply keyed to one
  // course can't match another.
  auto course = std::make_shared<MXKCourse>(std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 12), "test");
  course->setCourseName("Physics 2");
  course->setModifiable(modifiable);
  return course;
}

class LVMCourseExpirationWithFakeDaemon : public LSAAppTest {
 protected:
  LVMCourseExpirationWithFakeDaemon() : LSAAppTest(Daemon::fake) {}

  // The daemon answers the fetch with `expiration` as the course's entry
  // (none: no entry) and accepts deletes.
  void answerFetchWith(const std::shared_ptr<MXKCourse>& course, std::shared_ptr<MXKCourseExpiration> expiration) {
    // Course and expiration are captured by value, so the handler shares ownership and may run
    // after the caller's variables are gone. Calling this again replaces the handlers of the
    // previous case.
    fakeDaemon->handlers["MXKFetchCourseExpirationsRequest"] = [course, expiration](mxk_client_test::FakeTask& task) {
      auto request = task.requestAs<MXKFetchCourseExpirationsRequest>();
      EXPECT_EQ(request->courseIdentifiers()->size(), 1u);
      EXPECT_TRUE(PFObjectsEqual(request->courseIdentifiers()->front(), course->courseIdentifier()));
      auto result = std::make_shared<MXKFetchCourseExpirationsResultObject>();
      MXKObjectKeyedDictionary<FWFControlGroupIdentifier, MXKCourseExpiration> entries;
      // Without an expiration the reply is a successful one with an empty dictionary, which is
      // different from a failed fetch.
      if (expiration) entries[course->courseIdentifier()] = expiration;
      result->setCourseExpirationsByCourseIdentifier(entries);
      task.endOperationWithResultObject(result);
    };
    fakeDaemon->handlers["MXKDeleteStudentsRequest"] = [this](mxk_client_test::FakeTask& task) {
      // Assigned, not appended: the list holds the identifiers of the latest delete request, and
      // stays as it was if none arrives.
      deletedStudents = *task.requestAs<MXKDeleteStudentsRequest>()->studentIdentifiers();
      task.endOperationWithResultObject(nullptr);
    };
  }

  // Uses the fixture's current delegate, so a test that wants a new one must replace it before
  // calling this. The interaction is only queued here; callers have to run the main loop to see it
  // progress.
  std::shared_ptr<LVMCourseExpirationInteraction> start(const std::shared_ptr<MXKCourse>& course) {
    auto interaction = std::make_shared<LVMCourseExpirationInteraction>(whiteboard()->daemonProxy(), delegate, course);
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(interaction);
    return interaction;
  }

  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
  std::vector<std::string> deletedStudents;
};

TEST_F(LVMCourseExpirationWithFakeDaemon, ShowsWhatExpiredAndRemovesExpiredStudentsOfAClassThatCanChange) {
  // One row per outcome. In the last row the authorization and student s1 have both expired but
  // the course is not modifiable, so the alert is still shown and acknowledging it deletes nobody.
  struct Case {
    const char* what;
    bool courseExpired;
    std::vector<std::string> expiredStudents;
    bool modifiable;
    bool hasEntry;
    bool shown;
    std::vector<std::string> deleted;
  };
  const std::vector<Case> cases = {
      {"nothing expired", false, {}, true, true, false, {}},
      {"no entry for the class", false, {}, true, false, false, {}},
      {"the teacher's authorization", true, {}, true, true, true, {}},
      {"students of a class that can change", false, {"s1", "s2"}, true, true, true, {"s1", "s2"}},
      {"students of a class that cannot", true, {"s1"}, false, true, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A delegate left over from the previous case would already hold a presented expiration, which
    // would end the wait below at once and spoil the count.
    delegate = std::make_shared<RecordingDelegate>();
    deletedStudents.clear();
    auto course = makeCourse(c.modifiable);
    auto expiration = std::make_shared<MXKCourseExpiration>(course);
    expiration->setCourseExpired(c.courseExpired);
    std::vector<std::shared_ptr<MXKStudent>> students;
    for (const auto& id : c.expiredStudents) students.push_back(std::make_shared<MXKStudent>(id));
    expiration->setExpiredStudents(students);
    answerFetchWith(course, c.hasEntry ? expiration : nullptr);

    auto interaction = start(course);
    // Either outcome ends the wait: with nothing to show the interaction finishes by itself, while
    // a shown alert keeps it unfinished until the acknowledgement. Waiting for just one of them
    // would time out in the other cases.
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return interaction->isFinished() || !delegate->presented.empty(); }));
    EXPECT_EQ(delegate->presented.size(), c.shown ? 1u : 0u);
    if (c.shown) {
      EXPECT_TRUE(interaction->isPrompting());
      EXPECT_FALSE(interaction->isFinished());
      delegate->acknowledge();
      // The deleted identifiers are read right after this wait, so the interaction may finish only
      // once its delete request has been answered.
      ASSERT_TRUE(PFRunMainLoopUntil([&] { return interaction->isFinished(); }));
      delegate->acknowledge();  // a second acknowledgement does nothing
    }
    EXPECT_EQ(interaction->error(), nullptr) << PFVerboseDescription(interaction->error());
    EXPECT_EQ(interaction->resultObject(), nullptr);
    EXPECT_EQ(deletedStudents, c.deleted);
    // When there is nobody to remove, no request is sent at all, not even one with an empty list.
    EXPECT_EQ(fakeDaemon->count("MXKDeleteStudentsRequest"), c.deleted.empty() ? 0u : 1u);
    // Makes the request count start again per case: the fourth row sends one delete, and the fifth
    // expects zero.
    fakeDaemon->requestClasses.clear();
  }
}

TEST_F(LVMCourseExpirationWithFakeDaemon, CancellingWhileShownDismissesAndIgnoresTheLateAcknowledgement) {
  auto course = makeCourse(true);
  auto expiration = std::make_shared<MXKCourseExpiration>(course);
  expiration->setExpiredStudents({std::make_shared<MXKStudent>("s1")});
  answerFetchWith(course, expiration);
  auto interaction = start(course);
  // The cancel has to come while the alert is up; an earlier one would leave nothing to dismiss.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return !delegate->presented.empty(); }));
  interaction->cancel();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return interaction->isFinished(); }));
  EXPECT_TRUE(KXTIsErrorWithCode(interaction->error(), KXTErrorCancelled));
  ASSERT_EQ(delegate->dismissed.size(), 1u);
  // Compares pointers, so the dismissal must name the very object that was presented.
  EXPECT_EQ(delegate->dismissed[0], delegate->presented[0]);  // the one shown
  delegate->acknowledge();
  // Gives a stray delete request time to reach the fake daemon. Without this run the zero count
  // would hold even if one were on its way.
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(fakeDaemon->count("MXKDeleteStudentsRequest"), 0u);
}

TEST_F(LVMCourseExpirationWithFakeDaemon, AFailedFetchEndsTheCheckAndItsMonitor) {
  auto course = makeCourse(true);
  fakeDaemon->handlers["MXKFetchCourseExpirationsRequest"] = [](mxk_client_test::FakeTask& task) {
    task.endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorRequestRefused));
  };
  // The monitor runs the check itself, so the fetch error has to travel through the inner check to
  // become the monitor's own error. It then finishes with no timer left, rather than trying again
  // a day later.
  auto monitor = std::make_shared<LVMMonitorCourseExpirationInteraction>(whiteboard()->daemonProxy(), delegate, course);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(monitor);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return monitor->isFinished(); }));
  EXPECT_TRUE(KXTIsErrorWithCode(monitor->error(), KXTErrorRequestRefused)) << PFVerboseDescription(monitor->error());
  EXPECT_FALSE(monitor->hasExpirationCheckTimer());
}

// Default construction, in contrast to the fixture above, so the tests work with a real daemon and
// its course catalog.
class LVMCourseExpirationWithRealDaemon : public LSAAppTest {};

TEST_F(LVMCourseExpirationWithRealDaemon, TheMonitorAsksTheDaemonAgainOnceADay) {
  auto identifier = mxk_addCourseWithTeacherIdentity(*daemon->courseCatalogController(), "Chemistry", {"ana"});
  auto course = daemon->courseCatalogController()->courseWithIdentifier(*identifier);
  ASSERT_NE(course, nullptr);
  // Placed between the monitor and the daemon proxy, so the fetches are counted although the real
  // daemon answers them.
  auto performer = std::make_shared<CountingPerformer>(whiteboard()->daemonProxy());
  auto delegate = std::make_shared<RecordingDelegate>();
  auto monitor = std::make_shared<LVMMonitorCourseExpirationInteraction>(performer, delegate, course);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(monitor);

  // Counts completed requests, while the size of the operations list also includes those still
  // under way. The test needs both: one to wait for an answer, the other to show that nothing
  // further was started.
  auto fetchesDone = [&] {
    std::size_t done = 0;
    for (const auto& operation : performer->operations) done += operation->isFinished() ? 1 : 0;
    return done;
  };
  // The first check at once; a class the daemon gives no entry for has
  // nothing expired, so the check ends without asking the teacher.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return fetchesDone() == 1 && !monitor->currentInteraction(); }));
  EXPECT_EQ(performer->operations[0]->error(), nullptr) << PFVerboseDescription(performer->operations[0]->error());

  // Stops one short of the interval and lets the loop settle, to show that the second fetch is not
  // early. The next advance of 1 makes exactly one full interval.
  clock.advance(LSKDayInterval - 1);
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(performer->operations.size(), 1u);
  clock.advance(1);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return fetchesDone() == 2; }));
  // Lets a surplus fetch show up before the total is checked; the wait above returns as soon as
  // the second one is done.
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(performer->operations.size(), 2u);
  EXPECT_TRUE(delegate->presented.empty());
  EXPECT_FALSE(monitor->isFinished());

  monitor->cancel();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return monitor->isFinished(); }));
  EXPECT_TRUE(KXTIsErrorWithCode(monitor->error(), KXTErrorCancelled));
  EXPECT_FALSE(monitor->hasExpirationCheckTimer());
  // Another whole interval passes after the cancel, and the count staying at 2 shows that the
  // repeat has really stopped.
  clock.advance(LSKDayInterval);
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(performer->operations.size(), 2u);
}

TEST(LVMCourseExpirationAlerts, CarryTheirTextsAndRunTheirHandlers) {
  auto app = LSAStandInApp::make();
  app->start();
  auto course = makeCourse(true);
  auto expiration = std::make_shared<MXKCourseExpiration>(course);
  int responses = 0;
  LVMConcreteCourseExpirationAlertViewModel alert(expiration, [&] { ++responses; });
  EXPECT_EQ(alert.title(), "Teacher Authorization Expired");
  EXPECT_EQ(alert.subtitle(),
            "Your teacher authorization credential for “Physics 2” has expired. Students will be unable to join this "
            "class. Contact your administrator for assistance.");
  EXPECT_EQ(alert.firstButtonTitle(), "Done");
  EXPECT_EQ(alert.secondButtonTitle(), std::nullopt);
  alert.userDidCancelAction();
  // Cancelling the alert leaves the handler alone; only confirming runs it.
  EXPECT_EQ(responses, 0);
  alert.userDidConfirmAction();
  auto copy = std::dynamic_pointer_cast<LVMConcreteCourseExpirationAlertViewModel>(alert.copyObject());
  ASSERT_NE(copy, nullptr);
  // The copy refers to the same expiration object and carries the handler too: confirming the
  // original makes the count 1, confirming the copy makes it 2.
  EXPECT_EQ(copy->courseExpiration(), expiration);
  copy->userDidConfirmAction();
  EXPECT_EQ(responses, 2);

  std::vector<std::shared_ptr<MXKStudent>> students{std::make_shared<MXKStudent>("s1")};
  LVMConcreteStudentExpirationViewModel students_alert(students, [&] { ++responses; });
  EXPECT_EQ(students_alert.title(), "Student Authorization Expired");
  EXPECT_EQ(students_alert.message(),
            "The authorization credentials for the following students have expired. These students will be unable to "
            "join this class. Contact your administrator for assistance.");
  EXPECT_EQ(students_alert.acknowledgeButtonTitle(),
            MXKNonStrscanStrings::strings().removeExpiredStudentsFromClassButtonTitle());
  EXPECT_EQ(students_alert.glyph(), nullptr);
  EXPECT_EQ(students_alert.expiredClassMembers(), students);
  students_alert.acknowledge();
  EXPECT_EQ(responses, 3);
}

}  // namespace
