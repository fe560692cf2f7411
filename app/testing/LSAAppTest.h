#pragma once
// The fixture of view-model tests: the stand-in app started as the teacher
// app starts, with the model library and then the view-model library set up,
// over one of two daemons:
//  - the real daemon objects of this process (MXKDaemonClassRoad: its
//    catalog, a class of simulated students that join over loopback, the
//    manual clock), which the registry's own daemon proxy reaches over the
//    daemon's Unix socket as the app dials it;
//  - the fake daemon of the client tests, which answers what a test
//    scripts; the registry's daemon proxy is then one connected to it.
// A test file that uses the real daemon calls mxk_configureTestDaemon() from
// a static initialiser, as every test file that makes the daemon does.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/foundation/globals/LVMGlobals.h"
#include "LessonaryViewModelKit/foundation/globals/LVMWhiteboard.h"
#include "MentorixKit/client/MXKClassSessionController.h"
#include "MentorixKit/client/tests/MXKClientTestSupport.h"
#include "MentorixKit/testing/MXKDaemonClassRoad.h"
#include "MentorixKit/testing/MXKDaemonTestConfiguration.h"
#include "app/LSAStandInApp.h"
#include "platform/foundation/PFPath.h"
#include "platform/lessonarykit/student/LSKSimulatedDevice.h"
#include "platform/lessonarykit/student/LSKSimulatedStudentUser.h"

class LSAAppTest : public MXKDaemonClassRoad {
 protected:
  enum class Daemon { real, fake };

  explicit LSAAppTest(Daemon daemon = Daemon::real)
      : MXKDaemonClassRoad(daemon == Daemon::real ? AppConnection::adminSocket : AppConnection::none),
        daemonKind_(daemon),
        app(LSAStandInApp::make({.setsUpModelLibrary = false})) {}

  std::shared_ptr<MXKPrimitives> makePrimitives() override { return app->makeModelPrimitives(); }

  void SetUp() override {
    if (daemonKind_ == Daemon::real) {
      MXKDaemonClassRoad::SetUp();
      if (HasFatalFailure()) return;
      app->start();
      return;
    }
    MXK::setUpWithPrimitives(makePrimitives());
    fakeDaemon = mxk_client_test::FakeDaemon::make();
    app->start();
    LVM::WB()->setDaemonProxy(fakeDaemon->connectProxy());
  }

  void TearDown() override {
    for (auto& student : newcomers) student.disconnect();
    // A fresh registry: the test's services, and their connection to the
    // daemon, go with the old one before the daemon is tidied for the next
    // test.
    LVM::setUpWith(app);
    if (daemonKind_ == Daemon::real) MXKDaemonClassRoad::TearDown();
  }

  // The plan's class enrolled, made active and joined by its devices, and
  // the app's class-session controller of it (made before the class starts,
  // as the app makes it); none after a fatal failure.
  std::shared_ptr<MXKClassSessionController> runClass(const ClassPlan& plan) {
    enrollClass(plan);
    if (HasFatalFailure()) return nullptr;
    auto controller = MXKClassSessionController::initWithDaemonProxyCourseIdentifier(proxy, courseIdentifier);
    activateClass();
    if (HasFatalFailure()) return nullptr;
    joinClass();
    if (HasFatalFailure()) return nullptr;
    return controller;
  }

  // A device (in `folder` of the home) of a student who is not in the
  // running class yet; the course does not trust it, so while an invitation
  // runs its connection goes to the invitation, where its student types what
  // `user` says. Kept in `newcomers`; none after a failed step. `adjust`
  // may change the device's profile first (the names it gives, say).
  std::shared_ptr<LSKSimulatedDevice> newcomer(const std::string& folder, std::size_t number,
                                               std::shared_ptr<LSKScriptedStudentUser> user,
                                               const std::function<void(LSKSimulatedDeviceProfile&)>& adjust = {}) {
    LSKSimulatedDevice::Configuration configuration;
    configuration.profile = LSKSimulatedDeviceProfile::tabletProfile(number);
    if (adjust) adjust(configuration.profile);
    configuration.user = std::move(user);
    auto device = LSKSimulatedDevice::deviceWithHome(
        PFPathByAppendingComponent(PFHomeDirectory(), folder + "/newcomer-" + std::to_string(number)), configuration);
    EXPECT_TRUE(device.ok());
    if (!device.ok()) return nullptr;
    MXKClassRoadStudent student;
    student.device = device.value();
    student.studentIdentifier = configuration.profile.userBaseIdentifier + "/" + courseIdentifier->stringValue();
    EXPECT_TRUE(mxk_enrollSimulatedDevice(*daemon->courseCatalogController(), courseIdentifier, *student.device,
                                          student.studentIdentifier, false));
    student.join(*hub(), *mxk_localClassAddress(*hub()));
    newcomers.push_back(student);
    return student.device;
  }

  // The registry of the started app.
  std::shared_ptr<LVM::Whiteboard> whiteboard() const { return LVM::WB(); }

  Daemon daemonKind_;
  std::shared_ptr<LSAStandInApp> app;
  // With Daemon::fake.
  std::shared_ptr<mxk_client_test::FakeDaemon> fakeDaemon;
  // The devices newcomer() made; they leave the class at tear-down.
  std::vector<MXKClassRoadStudent> newcomers;
};
