#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <functional>

#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTError.h"
#include "platform/lessonarykit/requests/LSKAssignUserRequest.h"
#include "platform/lessonarykit/requests/LSKConnectWithoutBeaconAssertionRequest.h"
#include "platform/lessonarykit/requests/LSKEmptyRequest.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/values/LSKEventLog.h"
#include "platform/lessonarykit/requests/LSKFetchLogEventsRequest.h"
#include "platform/lessonarykit/requests/LSKFetchLogEventsResultObject.h"
#include "platform/lessonarykit/requests/LSKFetchResourceRequest.h"
#include "platform/lessonarykit/requests/LSKFetchScreenshotRequest.h"
#include "platform/lessonarykit/requests/LSKFetchScreenshotResultObject.h"
#include "platform/lessonarykit/requests/LSKFetchStagedAdHocIdentityCertificateRequest.h"
#include "platform/lessonarykit/requests/LSKFetchStagedAdHocIdentityCertificateResultObject.h"
#include "platform/lessonarykit/requests/LSKFetchUserImageRequest.h"
#include "platform/lessonarykit/requests/LSKFetchUserImageResultObject.h"
#include "platform/lessonarykit/requests/LSKHideAppsRequest.h"
#include "platform/lessonarykit/requests/LSKLeaveControlGroupRequest.h"
#include "platform/lessonarykit/requests/LSKLockRequest.h"
#include "platform/lessonarykit/requests/LSKLogOutUserRequest.h"
#include "platform/lessonarykit/requests/LSKOpenAppRequest.h"
#include "platform/lessonarykit/requests/LSKOpenURLRequest.h"
#include "platform/lessonarykit/requests/LSKSetBeamcastRouteRequest.h"
#include "platform/lessonarykit/requests/LSKSetCourseMascotAndColorRequest.h"
#include "platform/lessonarykit/requests/LSKSetCoursePropertiesRequest.h"
#include "platform/lessonarykit/requests/LSKSetRequestingUnenrollmentFromControlGroupRequest.h"
#include "platform/lessonarykit/requests/LSKSetUserImageRequest.h"
#include "platform/lessonarykit/requests/LSKSetUserImageResultObject.h"
#include "platform/lessonarykit/requests/LSKSetVolumeRequest.h"
#include "platform/lessonarykit/requests/LSKStartAppLockRequest.h"
#include "platform/lessonarykit/requests/LSKUnlockRequest.h"
#include "platform/lessonarykit/requests/LSKUpdatePickableBeamcastRoutesRequest.h"
#include "platform/lessonarykit/student/tests/LSKSimulatedDeviceTestSupport.h"

namespace {
using Request = std::shared_ptr<KXTTaskRequest>;

template <class R, class F>
Request make(F&& configure) {
  auto request = std::make_shared<R>();
  configure(*request);
  return request;
}

std::vector<std::string> openApps(const LSKDevice& d) { return d.allOpenApplications().value_or(std::vector<std::string>{}); }

// PNG width and height from the IHDR chunk.
std::pair<std::uint32_t, std::uint32_t> pngSize(const PFData& png) {
  auto word = [&](std::size_t at) {
    return (std::uint32_t(png[at]) << 24) | (std::uint32_t(png[at + 1]) << 16) | (std::uint32_t(png[at + 2]) << 8) | png[at + 3];
  };
  return {word(16), word(20)};
}
}  // namespace

class LSKSimulatedDeviceRequestsTest : public LSKSimulatedDeviceFixture {};

// One device, one request after the other, each with the answer and the state
// change the teacher must see through its subscription.
TEST_F(LSKSimulatedDeviceRequestsTest, EachRequestAnswersWithTheStateChangeTheTeacherSees) {
  auto device = makeDevice();
  enrolAndConnect(device);
  auto link = teacher->links.front();
  const auto& seen = [&]() -> const LSKDevice& { return *link->device; };
  const PFData teacherCertificate = teacherIdentity->certificate()->dataRepresentation();
  auto otherTeacher = LSKIdentity::makeIdentityWithConfiguration(LSKIdentityConfiguration("leader.staged"));

  struct Row {
    const char* name;
    Request request;
    const char* domain;  // nullptr: success
    long code;
    std::function<bool()> holds;
  };
  const std::vector<Row> rows = {
      {"lock", make<LSKLockRequest>([](auto& r) { r.setLockedByLabel("Locked by Ms Lee"); }), nullptr, 0,
       [&] { return seen().lockState() == 3 && device->state().lockedByLabel() == "Locked by Ms Lee"; }},
      {"unlock", std::make_shared<LSKUnlockRequest>(), nullptr, 0,
       [&] { return seen().lockState() == 1 && !device->state().lockedByLabel(); }},
      {"open app", make<LSKOpenAppRequest>([](auto& r) { r.setBundleIdentifier("org.example.maths"); }), nullptr, 0,
       [&] { return seen().primaryOpenApplication() == "org.example.maths" && openApps(seen()) == std::vector<std::string>{"org.example.maths"}; }},
      {"open an app that is not installed", make<LSKOpenAppRequest>([](auto& r) { r.setBundleIdentifier("no.such.app"); }),
       LSKErrorDomain, LSKErrorAppNotInstalled, [&] { return seen().primaryOpenApplication() == "org.example.maths"; }},
      {"open app without an identifier", std::make_shared<LSKOpenAppRequest>(), LSKErrorDomain, LSKErrorInvalidParameter,
       [] { return true; }},
      {"app lock", make<LSKStartAppLockRequest>([](auto& r) { r.setBundleIdentifier("com.vorel.notes"); }), nullptr, 0,
       [&] { return seen().isAppLocked() && seen().primaryOpenApplication() == "com.vorel.notes"; }},
      {"another app while app-locked", make<LSKOpenAppRequest>([](auto& r) { r.setBundleIdentifier("org.example.maths"); }),
       LSKErrorDomain, LSKErrorUnableToOpenApp, [&] { return seen().primaryOpenApplication() == "com.vorel.notes"; }},
      {"hiding keeps the locked app", std::make_shared<LSKHideAppsRequest>(), nullptr, 0,
       [&] { return openApps(seen()) == std::vector<std::string>{"com.vorel.notes"}; }},
      {"unlock ends the app lock", std::make_shared<LSKUnlockRequest>(), nullptr, 0, [&] { return !seen().isAppLocked(); }},
      {"open app locked in", make<LSKOpenAppRequest>([](auto& r) {
         r.setBundleIdentifier("org.example.maths");
         r.setLockInApp(true);
       }),
       nullptr, 0, [&] { return seen().isAppLocked() && seen().primaryOpenApplication() == "org.example.maths"; }},
      {"unlock ends the lock into the opened app", std::make_shared<LSKUnlockRequest>(), nullptr, 0,
       [&] { return !seen().isAppLocked(); }},
      {"open URL in the browser", make<LSKOpenURLRequest>([](auto& r) { r.setURL(PFURL::URLWithString("https://example.com/a")); }),
       nullptr, 0,
       [&] { return seen().primaryOpenApplication() == "com.vorel.mobilebrovia" && device->state().lastOpenedURL() == "https://example.com/a"; }},
      {"open URL with no app that handles it",
       make<LSKOpenURLRequest>([](auto& r) {
         r.setURL(PFURL::URLWithString("maths://lesson/3"));
         r.setHandlingBundleIdentifiers(std::vector<std::string>{"no.such.app"});
       }),
       LSKErrorDomain, LSKErrorUnableToOpenURL, [] { return true; }},
      {"hide every app", std::make_shared<LSKHideAppsRequest>(), nullptr, 0,
       [&] { return openApps(seen()).empty() && !seen().primaryOpenApplication(); }},
      {"mute", std::make_shared<LSKSetVolumeRequest>(0.0), nullptr, 0, [&] { return seen().isMuted(); }},
      {"volume", std::make_shared<LSKSetVolumeRequest>(0.7), nullptr, 0,
       [&] { return !seen().isMuted() && device->state().volume() == 0.7; }},
      {"volume out of range", std::make_shared<LSKSetVolumeRequest>(1.5), LSKErrorDomain, LSKErrorInvalidParameter,
       [&] { return device->state().volume() == 0.7; }},
      {"casting route without its code", make<LSKSetBeamcastRouteRequest>([](auto& r) { r.setRouteUID("room-tv-screen"); }),
       LSKErrorDomain, LSKErrorBeamcastPasswordRequired, [&] { return !seen().activeBeamcastRoute(); }},
      {"casting route with a wrong code",
       make<LSKSetBeamcastRouteRequest>([](auto& r) { r.setRouteUID("room-tv-screen"); r.setPassword("0000"); }),
       LSKErrorDomain, LSKErrorIncorrectBeamcastPassword, [&] { return !seen().activeBeamcastRoute(); }},
      {"casting route",
       make<LSKSetBeamcastRouteRequest>([](auto& r) { r.setRouteUID("room-tv-screen"); r.setPassword("4321"); }),
       nullptr, 0, [&] { return seen().activeBeamcastRoute() && PFValue(*seen().activeBeamcastRoute())["RouteUID"] == PFValue("room-tv-screen"); }},
      {"unknown casting route", make<LSKSetBeamcastRouteRequest>([](auto& r) { r.setRouteUID("nowhere"); }), LSKErrorDomain,
       LSKErrorItemNotFound, [] { return true; }},
      {"stop casting", std::make_shared<LSKSetBeamcastRouteRequest>(), nullptr, 0, [&] { return !seen().activeBeamcastRoute(); }},
      {"casting routes looked for again", std::make_shared<LSKUpdatePickableBeamcastRoutesRequest>(), nullptr, 0,
       [&] { return seen().availableBeamcastRoutes() && !seen().availableBeamcastRoutes()->empty(); }},
      {"teacher picture",
       make<LSKSetUserImageRequest>([&](auto& r) {
         r.setCourseIdentifier(teacher->course());
         r.setUserIdentifier("teacher-1");
         r.setUserImageData(PFDataFromString("picture"));
       }),
       nullptr, 0, [&] { return seen().mentorixImageIdentifier().has_value(); }},
      {"anchor certificates that are not certificates",
       make<LSKSetCoursePropertiesRequest>([&](auto& r) {
         r.setCourseIdentifier(teacher->course());
         r.setAnchorCertificates(std::vector<PFData>{PFDataFromString("not DER")});
       }),
       LSKErrorDomain, LSKErrorInvalidCertificateData,
       [&] { return seen().trustedAnchorCertificateFingerprints() == std::vector<std::string>{teacherIdentity->certificate()->fingerprint()}; }},
      {"course name and a staged teacher certificate",
       make<LSKSetCoursePropertiesRequest>([&](auto& r) {
         r.setCourseIdentifier(teacher->course());
         r.setCourseName("Maths 7b");
         r.setAnchorCertificates(std::vector<PFData>{teacherCertificate, otherTeacher->certificate()->dataRepresentation()});
       }),
       nullptr, 0,
       [&] {
         return seen().trustedAnchorCertificateFingerprints() ==
                    std::vector<std::string>{teacherIdentity->certificate()->fingerprint(), otherTeacher->certificate()->fingerprint()} &&
                device->state().enrolmentForCourse(*teacher->course())->courseName == "Maths 7b";
       }},
      {"mascot and colour",
       make<LSKSetCourseMascotAndColorRequest>([&](auto& r) {
         r.setCourseIdentifier(teacher->course());
         r.setMascotType(4);
         r.setColorType(2);
       }),
       nullptr, 0, [&] { return device->state().courseInfoByCourse().at(teacher->course()->stringValue()).mascotType == 4; }},
      {"asking to leave",
       make<LSKSetRequestingUnenrollmentFromControlGroupRequest>([&](auto& r) {
         r.setGroupIdentifier(teacher->course());
         r.setRequestingUnenroll(true);
       }),
       nullptr, 0, [&] { return seen().isRequestingUnenroll(); }},
      {"a resource the device does not publish",
       make<LSKFetchResourceRequest>([](auto& r) { r.setResourceURL(PFURL::URLWithString("file:///etc/passwd")); }),
       LSKErrorDomain, LSKErrorItemNotFound, [] { return true; }},
      {"an empty request", std::make_shared<LSKEmptyRequest>(), nullptr, 0, [] { return true; }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto operation = teacher->perform(link, row.request);
    ASSERT_TRUE(operation->isFinished());
    if (row.domain) {
      EXPECT_EQ(errorDomain(operation), row.domain);
      EXPECT_EQ(errorCode(operation), row.code);
    } else {
      EXPECT_EQ(operation->error(), nullptr) << operation->error()->verboseDescription();
    }
    EXPECT_TRUE(PFRunMainLoopUntil(row.holds));
  }
}

// The teacher sends a course's properties on every connection: the device
// writes its record again only when they change its enrolment (off the main
// thread, so the answer does not wait for the disk), and what changed is
// kept for the next start, a write still on its way included.
TEST_F(LSKSimulatedDeviceRequestsTest, CoursePropertiesAreWrittenOnlyWhenTheyChangeTheEnrolment) {
  auto device = makeDevice();
  enrolAndConnect(device);
  auto link = teacher->links.front();
  const std::string record = home.path() + "/device/Device.plist";
  // The record is replaced whole on each write: a new file each time.
  auto recordFile = [&] {
    struct stat info {};
    EXPECT_EQ(::stat(record.c_str(), &info), 0);
    return info.st_ino;
  };
  auto properties = [&](const char* name, const std::vector<PFData>& anchors) {
    return make<LSKSetCoursePropertiesRequest>([&](auto& r) {
      r.setCourseIdentifier(teacher->course());
      r.setCourseName(name);
      r.setAnchorCertificates(anchors);
    });
  };
  const PFData teacherCertificate = teacherIdentity->certificate()->dataRepresentation();
  const PFData otherCertificate =
      LSKIdentity::makeIdentityWithConfiguration(LSKIdentityConfiguration("leader.other"))->certificate()->dataRepresentation();
  struct Row {
    const char* name;
    const char* courseName;
    std::vector<PFData> anchors;
    bool written;
  };
  const std::vector<Row> rows = {
      {"a new name", "Maths 7b", {teacherCertificate}, true},
      {"the same again", "Maths 7b", {teacherCertificate}, false},
      {"another anchor", "Maths 7b", {teacherCertificate, otherCertificate}, true},
      {"the same anchors again", "Maths 7b", {teacherCertificate, otherCertificate}, false},
      {"the anchors in another order", "Maths 7b", {otherCertificate, teacherCertificate}, true},
      {"the first anchor alone", "Maths 7c", {teacherCertificate}, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto before = recordFile();
    auto operation = teacher->perform(link, properties(row.courseName, row.anchors));
    ASSERT_TRUE(operation->isFinished());
    EXPECT_EQ(operation->error(), nullptr);
    device->home().flush();
    EXPECT_EQ(recordFile() != before, row.written);
  }
  // The last change is given to the disk and the device goes at once.
  auto renamed = teacher->perform(link, properties("Maths 8a", {teacherCertificate}));
  ASSERT_TRUE(renamed->isFinished());
  EXPECT_EQ(renamed->error(), nullptr);
  connection->stop();
  connection.reset();
  std::weak_ptr<LSKSimulatedDevice> gone = device;
  device.reset();
  ASSERT_TRUE(gone.expired());
  auto again = makeDevice();
  ASSERT_TRUE(again);
  const auto* enrolment = again->state().enrolmentForCourse(*teacher->course());
  ASSERT_NE(enrolment, nullptr);
  EXPECT_EQ(enrolment->courseName, "Maths 8a");
  ASSERT_EQ(enrolment->anchorCertificates.size(), 1u);
  EXPECT_EQ(enrolment->anchorCertificates.front()->dataRepresentation(), teacherCertificate);
}

TEST_F(LSKSimulatedDeviceRequestsTest, ScreenshotIsAPNGOfTheAskedSizeAndNothingWhileTheScreenIsOff) {
  auto device = makeDevice();
  enrolAndConnect(device);
  auto link = teacher->links.front();
  struct Row {
    double width, height;
    long code;
    std::uint32_t expectedWidth, expectedHeight;
  };
  // The tablet's screen is 1024x768: the picture keeps its proportions.
  for (const Row& row : std::vector<Row>{{320, 240, 0, 320, 240},
                                         {320, 1000, 0, 320, 240},
                                         {2, 1, 0, 1, 1},
                                         {0, 240, LSKErrorInvalidParameter, 0, 0},
                                         {320, std::nan(""), LSKErrorInvalidParameter, 0, 0},
                                         {1e9, 240, LSKErrorInvalidParameter, 0, 0}}) {
    SCOPED_TRACE(row.width);
    auto request = std::make_shared<LSKFetchScreenshotRequest>();
    request->setMaxWidth(row.width);
    request->setMaxHeight(row.height);
    auto operation = teacher->perform(link, request);
    EXPECT_EQ(errorCode(operation), row.code);
    if (row.code) continue;
    auto result = std::dynamic_pointer_cast<LSKFetchScreenshotResultObject>(operation->resultObject());
    ASSERT_TRUE(result && result->screenshotData());
    const PFData& png = *result->screenshotData();
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png[1], 'P');
    EXPECT_EQ(pngSize(png), std::make_pair(row.expectedWidth, row.expectedHeight));
  }
  device->state().setScreenOn(false);
  auto request = std::make_shared<LSKFetchScreenshotRequest>();
  request->setMaxWidth(320);
  request->setMaxHeight(240);
  auto operation = teacher->perform(link, request);
  auto result = std::dynamic_pointer_cast<LSKFetchScreenshotResultObject>(operation->resultObject());
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->screenshotData());
  EXPECT_TRUE(PFRunMainLoopUntil([&] { return link->device->screenState() == 0 && link->device->lockState() == 2; }));
}

TEST_F(LSKSimulatedDeviceRequestsTest, LogOutAndAssignUserMoveThroughTheMiddleLoginStates) {
  auto device = makeDevice();
  enrolAndConnect(device);
  auto link = teacher->links.front();
  EXPECT_EQ(link->device->userIdentifier(), "student-001");

  EXPECT_EQ(teacher->perform(link, std::make_shared<LSKLogOutUserRequest>())->error(), nullptr);
  EXPECT_TRUE(PFRunMainLoopUntil([&] { return link->device->loginState() == 2; }));
  EXPECT_EQ(link->device->userIdentifier(), "student-001");
  advance(LSKSimulatedDeviceState::kDefaultLoginTransitionDuration);
  EXPECT_TRUE(PFRunMainLoopUntil([&] { return link->device->loginState() == 3 && !link->device->userIdentifier(); }));
  EXPECT_EQ(errorCode(teacher->perform(link, std::make_shared<LSKLogOutUserRequest>())), LSKErrorNotLoggedIn);

  auto assign = std::make_shared<LSKAssignUserRequest>();
  assign->setUserIdentifier("student-042");
  assign->setDisplayName("Ada Park");
  EXPECT_EQ(teacher->perform(link, assign)->error(), nullptr);
  EXPECT_TRUE(PFRunMainLoopUntil([&] { return link->device->loginState() == 1; }));
  advance(LSKSimulatedDeviceState::kDefaultLoginTransitionDuration);
  EXPECT_TRUE(PFRunMainLoopUntil([&] {
    return link->device->loginState() == 0 && link->device->userIdentifier() == "student-042" &&
           link->device->userDisplayName() == "Ada Park";
  }));
  // The user's picture is theirs.
  auto image = std::make_shared<LSKFetchUserImageRequest>();
  image->setCourseIdentifier(teacher->course());
  image->setUserIdentifier("student-042");
  auto fetched = teacher->perform(link, image);
  auto result = std::dynamic_pointer_cast<LSKFetchUserImageResultObject>(fetched->resultObject());
  ASSERT_TRUE(result && result->userImageData());
  EXPECT_EQ(result->imageIdentifier(), link->device->studentImageIdentifier());
  image->setUserIdentifier("student-001");
  EXPECT_EQ(errorCode(teacher->perform(link, image)), LSKErrorItemNotFound);
}

TEST_F(LSKSimulatedDeviceRequestsTest, LogEventsComeFromTheCursorOfTheSameSessionAndAreAnnounced) {
  double now = 1000.0;
  LSKSimulatedDevice::Configuration configuration;
  configuration.clock = [&] { return PFDate(now); };
  auto device = makeDevice(configuration);
  enrolAndConnect(device);
  auto link = teacher->links.front();
  now = 1010;
  auto open = std::make_shared<LSKOpenAppRequest>();
  open->setBundleIdentifier("com.vorel.notes");
  teacher->perform(link, open, [&] {
    return std::count(link->notificationNames.begin(), link->notificationNames.end(), LSKLogEventsDidChangeNotificationName) == 1;
  });
  now = 1020;
  teacher->perform(link, std::make_shared<LSKLockRequest>());

  auto fetch = std::make_shared<LSKFetchLogEventsRequest>();
  fetch->setCursorDate(PFDate::distantPast());
  auto first = std::dynamic_pointer_cast<LSKFetchLogEventsResultObject>(teacher->perform(link, fetch)->resultObject());
  ASSERT_TRUE(first && first->eventLog());
  EXPECT_EQ(first->eventLog()->events().size(), 2u);
  EXPECT_EQ(first->currentDate(), PFDate(1020));
  EXPECT_EQ(first->sessionToken(), device->state().sessionToken());

  now = 1030;
  teacher->perform(link, std::make_shared<LSKUnlockRequest>());
  fetch->setCursorDate(PFDate(1020));
  fetch->setSessionToken(first->sessionToken());
  auto second = std::dynamic_pointer_cast<LSKFetchLogEventsResultObject>(
      teacher->perform(link, fetch)->resultObject());
  ASSERT_TRUE(second && second->eventLog());
  ASSERT_EQ(second->eventLog()->events().size(), 1u);
  EXPECT_EQ(second->eventLog()->events().front()->name(), LSKLockStateDidChangeEventName);
  EXPECT_EQ(second->eventLog()->startDate(), PFDate(1020));
  // A cursor of another session means the whole of this one.
  fetch->setSessionToken("another session");
  auto third = std::dynamic_pointer_cast<LSKFetchLogEventsResultObject>(
      teacher->perform(link, fetch)->resultObject());
  ASSERT_TRUE(third && third->eventLog());
  EXPECT_EQ(third->eventLog()->events().size(), 3u);
}

TEST_F(LSKSimulatedDeviceRequestsTest, StagedCertificateIsTheDevicesOwnAndLeavingEndsTheClassConnection) {
  auto device = makeDevice();
  enrolAndConnect(device);
  auto link = teacher->links.front();
  auto staged = std::dynamic_pointer_cast<LSKFetchStagedAdHocIdentityCertificateResultObject>(
      teacher->perform(link, std::make_shared<LSKFetchStagedAdHocIdentityCertificateRequest>())->resultObject());
  ASSERT_TRUE(staged && staged->stagedAdHocIdentityCertificate());
  EXPECT_EQ(*staged->stagedAdHocIdentityCertificate(), device->identity()->certificate()->dataRepresentation());
  EXPECT_EQ(link->device->stagedAdHocIdentityCertificateFingerprint(), device->identity()->certificate()->fingerprint());

  auto assertion = link->client->prepareTaskOperationForRequest(std::make_shared<LSKConnectWithoutBeaconAssertionRequest>());
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(assertion);
  EXPECT_TRUE(PFRunMainLoopUntil([&] { return assertion->isExecuting(); }));

  auto leave = std::make_shared<LSKLeaveControlGroupRequest>();
  leave->setGroupIdentifier(teacher->course());
  EXPECT_EQ(teacher->perform(link, leave)->error(), nullptr);
  EXPECT_EQ(device->state().enrolmentForCourse(*teacher->course()), nullptr);
  advance(1.0);
  EXPECT_TRUE(PFRunMainLoopUntil([&] { return link->interrupted && assertion->isFinished(); }));
  EXPECT_TRUE(device->home().enrolments().empty());
}

TEST_F(LSKSimulatedDeviceRequestsTest, ADeviceThatDoesNotKnowTheCourseRefusesWith403AndNamesItsUser) {
  auto device = makeDevice();
  connect(device);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return !teacher->links.empty() && teacher->links.front()->fetchError; }));
  auto link = teacher->links.front();
  EXPECT_TRUE(KXTIsErrorWithCode(link->fetchError, KXTErrorRequestRefused));
  EXPECT_EQ(PFValue(link->client->serverUserInfo())[LSKTaskServerBaseStudentIdentifierUserInfoKey], PFValue("student-001"));
  EXPECT_TRUE(KXTIsErrorWithCode(teacher->perform(link, std::make_shared<LSKLockRequest>())->error(), KXTErrorRequestRefused));
  EXPECT_EQ(device->state().device().lockState(), 1);
}
