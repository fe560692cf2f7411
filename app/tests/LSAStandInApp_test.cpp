// The stand-in app started as the teacher app starts, over the real daemon
// of this process and over the fake one: the registry's services reach the
// daemon through its one proxy.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKDeepCourse.h"
#include "MentorixKit/client/MXKActiveCourseIdentifierController.h"
#include "MentorixKit/client/MXKConcreteAllCoursesController.h"
#include "MentorixKit/protocol/MXKCourseRequests.h"
#include "app/testing/LSAAppTest.h"

namespace {

[[maybe_unused]] const bool kStandInAppDaemonConfigured = mxk_configureTestDaemon();

bool lsaHasCourseNamed(const MXKConcreteAllCoursesController& controller, const std::string& name) {
  const auto& courses = controller.deepCourses();
  return courses && std::any_of(courses->begin(), courses->end(), [&](const auto& deep) {
           return deep->course() && deep->course()->courseName() == name;
         });
}

using LSAStandInAppTest = LSAAppTest;

TEST_F(LSAStandInAppTest, TheRegistrysOneDaemonProxyBringsTheRealDaemonsClassesToBothControllers) {
  enrollClass({.folder = "stand-in", .courseName = "Biology 7b", .devices = devicesOfProfiles(2)});
  if (HasFatalFailure()) return;

  auto courses = whiteboard()->coursesController();
  auto active = whiteboard()->activeCourseIdentifierController();
  auto proxy = whiteboard()->daemonProxy();
  ASSERT_NE(courses, nullptr);
  ASSERT_NE(active, nullptr);
  EXPECT_EQ(courses->daemonProxy(), proxy);
  EXPECT_EQ(active->daemonProxy(), proxy);
  // Made by the registry for the app's bundle, not the fixture's proxy, and
  // connected over the daemon's socket as the app connects.
  EXPECT_NE(proxy, this->proxy);
  ASSERT_TRUE(waitFor([&] { return proxy->currentStateName() == "Connected"; }));

  ASSERT_TRUE(waitFor([&] { return lsaHasCourseNamed(*courses, "Biology 7b"); }));
  EXPECT_EQ(active->activeCourseIdentifier(), nullptr);

  // The class the daemon starts reaches the active-course controller.
  activateClassThroughApp();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitWhileNotifying([&] {
    return active->activeCourseIdentifier() && active->activeCourseIdentifier()->isEqual(*courseIdentifier);
  }));
  EXPECT_EQ(whiteboard()->daemonProxy(), proxy) << "one proxy for the registry's life";
}

class LSAStandInAppOverFakeDaemonTest : public LSAAppTest {
 protected:
  LSAStandInAppOverFakeDaemonTest() : LSAAppTest(Daemon::fake) {}
};

TEST_F(LSAStandInAppOverFakeDaemonTest, TheControllersAskTheFakeDaemonThroughTheRegistrysProxy) {
  auto running = std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 3);
  fakeDaemon->handlers["MXKFetchActiveControlGroupIdentifierRequest"] = [&](mxk_client_test::FakeTask& task) {
    auto result = std::make_shared<MXKFetchActiveControlGroupIdentifierResultObject>();
    result->setGroupIdentifier(running);
    task.endOperationWithResultObject(result);
  };
  auto courses = whiteboard()->coursesController();
  auto active = whiteboard()->activeCourseIdentifierController();
  EXPECT_EQ(courses->daemonProxy(), whiteboard()->daemonProxy());
  EXPECT_EQ(active->daemonProxy(), whiteboard()->daemonProxy());
  ASSERT_TRUE(waitFor([&] {
    return active->activeCourseIdentifier() && active->activeCourseIdentifier()->isEqual(*running);
  }));
  // The courses were asked for too; unscripted, they fail and none arrive.
  ASSERT_TRUE(waitFor([&] { return fakeDaemon->count("MXKFetchCoursesRequest") == 1; }));
  EXPECT_FALSE(courses->deepCourses().has_value());
}

}  // namespace
