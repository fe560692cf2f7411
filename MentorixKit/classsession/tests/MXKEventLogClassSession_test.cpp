// The class summary end to end: simulated devices in a class over mutual
// TLS, their students opening and closing apps on the manual clock (one
// device's clock 10 minutes behind the teacher's), the hub's fetcher pulling
// their logs into "EventLogs.db", and the request handlers answering the
// class-session activity, one pair's log and the store's facts from it.
#include <gtest/gtest.h>

#include "MentorixKit/classsession/MXKAppActivity.h"
#include "MentorixKit/classsession/MXKAppUsageMetrics.h"
#include "MentorixKit/classsession/MXKClassSessionHandlerSupport.h"
#include "MentorixKit/classsession/MXKFetchClassSessionActivityOperation.h"
#include "MentorixKit/classsession/MXKFetchClassSessionActivityResultObject.h"
#include "MentorixKit/classsession/MXKFetchEventLogStoreInfoOperation.h"
#include "MentorixKit/classsession/MXKFetchStudentEventLogOperation.h"
#include "MentorixKit/classsession/MXKFetchStudentEventLogResultObject.h"
#include "MentorixKit/classsession/tests/MXKLessonaryManagerTestSupport.h"
#include "MentorixKit/testing/MXKClassRoadStudent.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/storage/MXKSQLiteDatabase.h"
#include "MentorixKit/protocol/MXKApplicationActivityAssertion.h"
#include "MentorixKit/protocol/MXKClassSessionRequests.h"
#include "MentorixKit/protocol/tests/MXKDaemonTestPrimitives.h"
#include "platform/foundation/PFKeyedArchiver.h"
#include "platform/foundation/PFKeyedUnarchiver.h"
#include "platform/foundation/testkit/PFManualTimeSource.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/student/LSKSimulatedDevice.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceConnection.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceTransports.h"

namespace {

// The teacher's dates on the manual clock.
class ClassSummaryDates : public MXKDateProviding {
 public:
  PFDate now() override { return PFDate::dateWithTimeIntervalSince1970(1700000000.0 + PFRunLoop::main().now()); }
};

// The teacher app's assertion: the app is open during the class, so the
// hub never idles (which would drop the devices) while the clock moves.
class ClassSummaryAppAssertion : public MXKApplicationActivityAssertion {
 public:
  std::int32_t applicationPID() const override { return 41; }
  PFUUID assertionIdentifier() const override { return identifier_; }
  double keepAliveTimeOut() const override { return 300; }

 private:
  PFUUID identifier_ = PFUUID::UUID();
};

class ClassSummaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    primitives = MXKTestPrimitives::install();
    parts.controller = std::make_shared<MXKCourseCatalogController>(
        std::make_shared<MXKFileBackedObjectStore>(PFURL::fileURLWithPath(parts.folder + "/Catalogs", true)));
    makeHub();
    previousProvider = mxk_installDaemonLessonaryManagerProvider([this] { return hub; });
    for (const char* student : {"s-ivy", "s-jo"}) parts.addStudent(student);
    physics = parts.addCourse("Physics", {});
    const std::string course = physics->courseIdentifier()->stringValue();
    physics = parts.setStudents(physics, {"s-ivy/" + course, "s-jo/" + course});
    optics = parts.addCourse("Optics", {});
  }
  void TearDown() override {
    for (const auto& link : links) link->stop();
    PFErrorRef ignored;
    EXPECT_TRUE(hub->setActiveCourseIdentifier(nullptr, &ignored));
    EXPECT_TRUE(PFRunMainLoopUntilIdle());
    mxk_installDaemonLessonaryManagerProvider(std::move(previousProvider));
  }
  // The hub goes as with a daemon stopped during the class: the class is not ended.
  void stopHub() {
    for (const auto& link : links) link->stop();
    links.clear();
    EXPECT_TRUE(PFRunMainLoopUntilIdle());
    parts.controller->setDelegate(std::weak_ptr<MXKCourseCatalogControllerDelegate>());
    parts.hub.reset();
    hub.reset();
    EXPECT_TRUE(PFRunMainLoopUntilIdle());
  }

  // The hub as the daemon makes it, on the database file of the folder;
  // again for a daemon started anew.
  void makeHub() {
    auto configuration = mxk_hub_test::hubConfiguration(parts, mxk_hub_test::withoutScreen());
    configuration.dateProvider = dates;
    configuration.applicationCacheWarmer = [this](const std::vector<std::string>& apps, std::uint64_t platform,
                                                  const std::string& device) {
      for (const auto& a : apps) warmed.insert(device + " " + std::to_string(platform) + " " + a);
    };
    mxk_hub_test::startHub(parts, std::move(configuration));
    hub = parts.hub;
    ASSERT_TRUE(hub->acquireApplicationActivityAssertion(std::make_shared<ClassSummaryAppAssertion>()));
  }
  // Starts the class of Physics and waits for its port.
  void startPhysics() {
    PFErrorRef error;
    ASSERT_TRUE(hub->setActiveCourseIdentifier(physics->courseIdentifier(), &error)) << PFVerboseDescription(error);
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return hub->localNetworkAdvertiser()->netServices().front()->port() > 0; }, 10));
  }
  // Connects the devices to the hub (anew after a restart) and waits until they are in class.
  void connectDevices(const std::vector<std::shared_ptr<LSKSimulatedDevice>>& devices) {
    for (const auto& link : links) link->stop();
    links.clear();
    for (const auto& device : devices)
      links.push_back(std::make_shared<LSKSimulatedDeviceConnection>(device, std::make_shared<LSKFixedClassLocator>(address())));
    for (const auto& link : links) link->start();
    ASSERT_TRUE(PFRunMainLoopUntil(
        [&] {
          return hub->connectedDevices().size() == devices.size() &&
                 std::all_of(devices.begin(), devices.end(), [](const auto& device) { return device->isInClass(); });
        },
        30));
  }
  std::shared_ptr<MXKClassSessionActivity> summary() {
    auto request = std::make_shared<MXKFetchClassSessionActivityRequest>();
    request->setCourseIdentifier(physics->courseIdentifier());
    auto operation = perform<MXKFetchClassSessionActivityOperation>(request);
    if (!operation || operation->error()) return nullptr;
    auto result = std::dynamic_pointer_cast<MXKFetchClassSessionActivityResultObject>(operation->resultObject());
    return result ? result->classSessionActivity() : nullptr;
  }

  std::shared_ptr<LSKSimulatedDevice> makeDevice(const std::string& name, const std::string& student,
                                                 double clockOffset) {
    LSKSimulatedDevice::Configuration configuration;
    configuration.profile = LSKSimulatedDeviceProfile::tabletProfile(++deviceCount);
    configuration.timers = std::make_shared<LSKRunLoopTimerPrimitives>();
    configuration.clock = [dates = dates] { return dates->now(); };
    configuration.faults.clockOffset = clockOffset;
    auto device = LSKSimulatedDevice::deviceWithHome(parts.folder + "/" + name, configuration).value();
    const std::string inCourse = student + "/" + physics->courseIdentifier()->stringValue();
    EXPECT_TRUE(mxk_enrollSimulatedDevice(*parts.controller, physics->courseIdentifier(), *device, inCourse));
    return device;
  }
  std::shared_ptr<LSKSimulatedDevice> addDevice(const std::string& name, const std::string& student,
                                                double clockOffset) {
    auto device = makeDevice(name, student, clockOffset);
    links.push_back(std::make_shared<LSKSimulatedDeviceConnection>(device, std::make_shared<LSKFixedClassLocator>(address())));
    return device;
  }
  LSKClassAddress address() const { return mxk_localClassAddress(*hub).value(); }
  MXKStudentDevicePairIdentifierRef pairOf(const std::shared_ptr<LSKSimulatedDevice>& device, const std::string& student) {
    return std::make_shared<MXKStudentDevicePairIdentifier>(student + "/" + physics->courseIdentifier()->stringValue(),
                                                            device->identifier());
  }
  std::size_t recordCount(const MXKStudentDevicePairIdentifierRef& pair) {
    PFErrorRef error;
    auto records = hub->eventLogStore()->recordsForCourseIdentifier(*physics->courseIdentifier(), &error);
    if (!records) return 0;
    auto found = records->find(pair);
    return found == records->end() ? 0 : found->second.size();
  }
  // Moves the clock one second at a time, letting the fetches run.
  void advanceTo(double secondsAfterStart) {
    while (PFRunLoop::main().now() + 1e-9 < start + secondsAfterStart) {
      clock.advance(std::min(1.0, start + secondsAfterStart - PFRunLoop::main().now()));
      PFRunMainLoopUntil([&] { return !hub || hub->eventLogFetcher()->runningFetchCount() == 0; });
    }
  }
  // A student's change is told to the teacher; waits until it arrived (its
  // fetch is waiting out the debounce), so that the clock moves on after.
  void act(const std::function<bool()>& change) {
    const std::size_t before = hub->eventLogFetcher()->pendingFetchCount();
    ASSERT_TRUE(change());
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return hub->eventLogFetcher()->pendingFetchCount() > before; }));
  }
  // Runs a handler as the daemon does: validated, then on the shared queue.
  template <class Operation>
  std::shared_ptr<Operation> perform(std::shared_ptr<KXTTaskRequest> request, PFErrorRef* validation = nullptr) {
    PFErrorRef error;
    if (!Operation::validateRequest(request, &error)) {
      if (validation) *validation = error;
      return nullptr;
    }
    auto operation = std::make_shared<Operation>(request);
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return operation->isFinished(); }));
    return operation;
  }
  // "bundle start-end" of a timeline, seconds after the class began, sorted.
  std::vector<std::string> lines(const MXKTimeline& timeline) const {
    std::vector<std::string> out;
    for (const auto& activity : timeline.activities()) {
      auto app = std::dynamic_pointer_cast<MXKAppActivity>(activity);
      char text[160];
      std::snprintf(text, sizeof text, "%s %.1f-%.1f", app->appDescriptor()->bundleIdentifier().c_str(),
                    app->dateRange()->startDate().timeIntervalSinceDate(*hub->activeCourseStartDate()),
                    app->dateRange()->endDate().timeIntervalSinceDate(*hub->activeCourseStartDate()));
      out.push_back(text);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  PFScopedManualClock clock;
  std::shared_ptr<MXKTestPrimitives> primitives;
  std::shared_ptr<ClassSummaryDates> dates = std::make_shared<ClassSummaryDates>();
  mxk_hub_test::HubParts parts;
  std::shared_ptr<MXKLessonaryManager> hub;
  MXKLessonaryManagerProvider previousProvider;
  std::shared_ptr<MXKCourse> physics, optics;
  std::vector<std::shared_ptr<LSKSimulatedDeviceConnection>> links;
  int deviceCount = 0;
  std::set<std::string> warmed;
  double start = 0;
};

TEST_F(ClassSummaryTest, TheSummaryFollowsWhatTheStudentsDidEvenOnAClockTenMinutesBehind) {
  PFErrorRef error;
  ASSERT_TRUE(hub->setActiveCourseIdentifier(physics->courseIdentifier(), &error)) << PFVerboseDescription(error);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return hub->localNetworkAdvertiser()->netServices().front()->port() > 0; }));
  start = PFRunLoop::main().now();
  auto ivy = addDevice("ivy", "s-ivy", 0);
  auto jo = addDevice("jo", "s-jo", -600);
  for (const auto& link : links) link->start();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return ivy->isInClass() && jo->isInClass() && hub->connectedDevices().size() == 2; }));
  const auto ivyPair = pairOf(ivy, "s-ivy");
  const auto joPair = pairOf(jo, "s-jo");

  // What the students do, in seconds after the class began.
  advanceTo(3);
  act([&] { return ivy->state().userOpensApp("com.vorel.notes"); });
  act([&] { return jo->state().userOpensApp("com.vorel.mobilebrovia"); });
  EXPECT_FALSE(jo->state().userOpensApp("org.example.not-installed"));
  // Each change reaches the teacher as a note; 2 s later the pair is fetched.
  advanceTo(6);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return recordCount(ivyPair) == 1 && recordCount(joPair) == 1; }));
  // The database on disk: version 5.
  {
    auto database = MXKSQLiteDatabase::open(parts.eventLogPath());
    ASSERT_NE(database, nullptr);
    auto statement = database->prepare("PRAGMA user_version");
    ASSERT_EQ(statement->step(), MXKSQLiteStatement::Step::Row);
    EXPECT_EQ(statement->columnInt64(0), 5);
  }
  std::optional<std::string> token;
  auto cursor = hub->eventLogStore()->logEndDateForCourseIdentifierStudentDevicePairIdentifierOutSessionToken(
      *physics->courseIdentifier(), *joPair, &token, &error);
  ASSERT_TRUE(cursor);
  // The device's own clock and session token.
  EXPECT_EQ(token, jo->state().sessionToken());
  EXPECT_NEAR(cursor->timeIntervalSinceDate(dates->now()), -600 - 1, 1.0);

  advanceTo(30);
  act([&] { return ivy->state().userOpensApp("com.vorel.keynote"); });
  act([&] { return jo->state().userClosesApp("com.vorel.mobilebrovia"); });
  advanceTo(90);
  act([&] { return ivy->state().userClosesApp("com.vorel.notes"); });
  advanceTo(100);
  act([&] { return jo->state().userOpensApp("com.vorel.notes"); });
  advanceTo(140);
  act([&] { return jo->state().userClosesApp("com.vorel.notes"); });
  advanceTo(170);
  // The wake period at 150 fetched both pairs again: the cursor moved on to
  // the last end date, and the device's token stayed.
  auto later = hub->eventLogStore()->logEndDateForCourseIdentifierStudentDevicePairIdentifierOutSessionToken(
      *physics->courseIdentifier(), *joPair, &token, &error);
  ASSERT_TRUE(later);
  EXPECT_NEAR(later->timeIntervalSinceDate(dates->now()), -600 - 18, 1.0);
  EXPECT_EQ(token, jo->state().sessionToken());
  EXPECT_GE(recordCount(ivyPair), 5u);
  // The cache was asked for the apps the logs name, per device.
  EXPECT_TRUE(warmed.contains(ivy->identifier() + " 1 com.vorel.keynote"));
  EXPECT_TRUE(warmed.contains(jo->identifier() + " 1 com.vorel.mobilebrovia"));

  // The summary at 170 s.
  auto request = std::make_shared<MXKFetchClassSessionActivityRequest>();
  request->setCourseIdentifier(physics->courseIdentifier());
  auto operation = perform<MXKFetchClassSessionActivityOperation>(request);
  ASSERT_NE(operation, nullptr);
  ASSERT_EQ(operation->error(), nullptr) << PFVerboseDescription(operation->error());
  // As the app receives it.
  auto data = PFKeyedArchiver::archivedDataWithRootObject(operation->resultObject(), &error);
  ASSERT_TRUE(data);
  auto result = PFKeyedUnarchiver::unarchiveObjectOfClass<MXKFetchClassSessionActivityResultObject>(*data, &error);
  ASSERT_NE(result, nullptr) << PFVerboseDescription(error);
  auto activity = result->classSessionActivity();
  ASSERT_NE(activity, nullptr);
  EXPECT_EQ(activity->course()->courseName(), "Physics");
  EXPECT_EQ(activity->attendedPairIdentifiers().size(), 2u);
  EXPECT_NEAR(activity->dateRange()->length(), 170, 1e-6);
  auto ivyTimeline = activity->appTimelineForPairIdentifier(ivyPair);
  auto joTimeline = activity->appTimelineForPairIdentifier(joPair);
  ASSERT_NE(ivyTimeline, nullptr);
  ASSERT_NE(joTimeline, nullptr);
  // Opened 3 s in: from the start. Keynote still open at the last fetch
  // (152 s): to the moment of the request.
  EXPECT_EQ(lines(*ivyTimeline), (std::vector<std::string>{"com.vorel.keynote 30.0-170.0", "com.vorel.notes 0.0-90.0"}));
  // Jo's device answers in its own clock, 10 minutes behind; on the
  // teacher's clock the apps are where the student used them, and the app
  // closed at 140 s (before the last data) is not taken for one still open.
  EXPECT_EQ(lines(*joTimeline), (std::vector<std::string>{"com.vorel.mobilebrovia 0.0-30.0", "com.vorel.notes 100.0-140.0"}));

  MXKAppUsageMetrics metrics(activity);
  auto descriptor = [](const char* bundle) { return MXKApplicationDescriptor::descriptorWithBundleIdentifierPlatform(bundle, 1); };
  ASSERT_NE(metrics.mostUsedApp(), nullptr);
  EXPECT_EQ(metrics.mostUsedApp()->bundleIdentifier(), "com.vorel.keynote");
  EXPECT_NEAR(metrics.usageTimeForAppWithDescriptor(descriptor("com.vorel.notes")), 130, 1e-6);
  EXPECT_NEAR(metrics.usagePercentageForAppWithDescriptor(descriptor("com.vorel.mobilebrovia")), 30.0 / 140.0, 1e-6);

  // One pair's log: merged onto the teacher's clock.
  auto logRequest = std::make_shared<MXKFetchStudentEventLogRequest>();
  logRequest->setCourseIdentifier(physics->courseIdentifier());
  logRequest->setPairIdentifier(joPair);
  auto logOperation = perform<MXKFetchStudentEventLogOperation>(logRequest);
  auto log = std::dynamic_pointer_cast<MXKFetchStudentEventLogResultObject>(logOperation->resultObject());
  ASSERT_NE(log, nullptr);
  ASSERT_NE(log->eventLog(), nullptr);
  EXPECT_NEAR(log->eventLog()->startDate()->timeIntervalSinceDate(*hub->activeCourseStartDate()), 0, 1.0);

  // Another course: no activity data, whatever the store holds.
  auto other = std::make_shared<MXKFetchClassSessionActivityRequest>();
  other->setCourseIdentifier(optics->courseIdentifier());
  auto refused = perform<MXKFetchClassSessionActivityOperation>(other);
  ASSERT_NE(refused->error(), nullptr);
  EXPECT_EQ(refused->error()->domain(), MXKErrorDomain);
  EXPECT_EQ(refused->error()->code(), MXKErrorCodeNoActivityData);
  logRequest->setCourseIdentifier(optics->courseIdentifier());
  auto noLog = std::dynamic_pointer_cast<MXKFetchStudentEventLogResultObject>(
      perform<MXKFetchStudentEventLogOperation>(logRequest)->resultObject());
  ASSERT_NE(noLog, nullptr);
  EXPECT_EQ(noLog->eventLog(), nullptr);

  // The store's facts.
  auto info = perform<MXKFetchEventLogStoreInfoOperation>(std::make_shared<MXKFetchEventLogStoreInfoRequest>());
  auto facts = std::dynamic_pointer_cast<MXKFetchEventLogStoreInfoResultObject>(info->resultObject());
  ASSERT_NE(facts, nullptr);
  EXPECT_EQ(PFValue(*facts->info())["databaseFileExistsOnDisk"], PFValue(true));

  // Requests the handlers refuse before they run.
  PFErrorRef invalid;
  EXPECT_EQ(perform<MXKFetchClassSessionActivityOperation>(std::make_shared<MXKFetchClassSessionActivityRequest>(), &invalid),
            nullptr);
  ASSERT_NE(invalid, nullptr);
  EXPECT_EQ(PFValue(invalid->userInfo())[kLSKInvalidParameterErrorKey], PFValue("request.courseIdentifier"));
  auto withoutPair = std::make_shared<MXKFetchStudentEventLogRequest>();
  withoutPair->setCourseIdentifier(physics->courseIdentifier());
  EXPECT_EQ(perform<MXKFetchStudentEventLogOperation>(withoutPair, &invalid), nullptr);
  EXPECT_EQ(PFValue(invalid->userInfo())[kLSKInvalidParameterErrorKey], PFValue("request.pairIdentifier"));
  EXPECT_EQ(perform<MXKFetchEventLogStoreInfoOperation>(std::make_shared<MXKFetchClassSessionActivityRequest>(), &invalid),
            nullptr);
  EXPECT_EQ(PFValue(invalid->userInfo())[kLSKInvalidParameterErrorKey], PFValue("request"));

  // The next class starts from an empty database.
  ASSERT_TRUE(hub->setActiveCourseIdentifier(optics->courseIdentifier(), &error));
  EXPECT_EQ(recordCount(ivyPair), 0u);
}

TEST_F(ClassSummaryTest, ADaemonStartedAnewDuringTheClassKeepsItsSummary) {
  startPhysics();
  start = PFRunLoop::main().now();
  auto ivy = makeDevice("ivy", "s-ivy", 0);
  connectDevices({ivy});
  const auto ivyPair = pairOf(ivy, "s-ivy");
  advanceTo(3);
  act([&] { return ivy->state().userOpensApp("com.vorel.notes"); });
  advanceTo(6);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return recordCount(ivyPair) == 1; }, 20));
  const PFDate classStart = *hub->activeCourseStartDate();

  // The daemon stops during the class and starts again a minute later; the
  // teacher's app starts the same class again.
  stopHub();
  advanceTo(66);
  makeHub();
  startPhysics();
  EXPECT_EQ(hub->activeCourseStartDate(), classStart);
  EXPECT_EQ(recordCount(ivyPair), 1u);
  connectDevices({ivy});
  advanceTo(70);
  act([&] { return ivy->state().userClosesApp("com.vorel.notes"); });
  advanceTo(80);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return recordCount(ivyPair) == 2; }, 20));

  auto activity = summary();
  ASSERT_NE(activity, nullptr);
  EXPECT_NEAR(activity->dateRange()->length(), 80, 1e-6);
  EXPECT_EQ(activity->attendedPairIdentifiers().size(), 1u);
  auto timeline = activity->appTimelineForPairIdentifier(ivyPair);
  ASSERT_NE(timeline, nullptr);
  EXPECT_EQ(lines(*timeline), (std::vector<std::string>{"com.vorel.notes 0.0-70.0"}));

  // Another class in between does purge: Physics then starts afresh.
  PFErrorRef error;
  ASSERT_TRUE(hub->setActiveCourseIdentifier(optics->courseIdentifier(), &error));
  startPhysics();
  EXPECT_EQ(recordCount(ivyPair), 0u);
  EXPECT_NEAR(hub->activeCourseStartDate()->timeIntervalSinceDate(dates->now()), 0, 1e-6);
}

// The summary asked for as the class ends holds what the students did up to
// then: a change still waiting for its fetch is fetched before it is made,
// and every other device in class is asked for what followed its last fetch.
TEST_F(ClassSummaryTest, TheSummaryAskedForAtTheEndHoldsWhatTheDevicesLoggedUntilThen) {
  startPhysics();
  start = PFRunLoop::main().now();
  auto ivy = makeDevice("ivy", "s-ivy", 0);
  auto jo = makeDevice("jo", "s-jo", 0);
  connectDevices({ivy, jo});
  const auto ivyPair = pairOf(ivy, "s-ivy");
  const auto joPair = pairOf(jo, "s-jo");
  advanceTo(3);
  act([&] { return ivy->state().userOpensApp("com.vorel.notes"); });
  advanceTo(6);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return recordCount(ivyPair) == 1; }, 20));
  advanceTo(20);
  // Noted, its fetch waiting out the debounce when the summary is asked for.
  act([&] { return jo->state().userOpensApp("com.vorel.mobilebrovia"); });
  EXPECT_EQ(recordCount(joPair), 0u);

  auto activity = summary();
  ASSERT_NE(activity, nullptr);
  EXPECT_EQ(hub->eventLogFetcher()->pendingFetchCount(), 0u) << "the waiting fetch ran for the summary";
  auto ivyTimeline = activity->appTimelineForPairIdentifier(ivyPair);
  auto joTimeline = activity->appTimelineForPairIdentifier(joPair);
  ASSERT_NE(ivyTimeline, nullptr);
  ASSERT_NE(joTimeline, nullptr) << "the pair's log still on the device";
  EXPECT_EQ(lines(*ivyTimeline), (std::vector<std::string>{"com.vorel.notes 0.0-20.0"}));
  EXPECT_EQ(lines(*joTimeline), (std::vector<std::string>{"com.vorel.mobilebrovia 20.0-20.0"}));
  EXPECT_EQ(recordCount(ivyPair), 2u);
  EXPECT_EQ(recordCount(joPair), 1u);
}

TEST_F(ClassSummaryTest, ADeviceWhoseLogChangesEveryHalfSecondIsStillFetched) {
  startPhysics();
  start = PFRunLoop::main().now();
  auto ivy = makeDevice("ivy", "s-ivy", 0);
  connectDevices({ivy});
  const auto ivyPair = pairOf(ivy, "s-ivy");
  // A change every 0.5 s of the teacher's clock for 30 s: each note would
  // restart a plain 2 s wait, and nothing would ever be fetched.
  bool open = false;
  std::size_t fetchedBy12 = 0;
  for (int tick = 1; tick <= 60; ++tick) {
    open = !open;
    ASSERT_TRUE(open ? ivy->state().userOpensApp("com.vorel.notes") : ivy->state().userClosesApp("com.vorel.notes"));
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return hub->eventLogFetcher()->pendingFetchCount() > 0; }, 20));
    clock.advance(0.5);
    PFRunMainLoopUntil([&] { return hub->eventLogFetcher()->runningFetchCount() == 0; }, 10);
    if (tick == 24) fetchedBy12 = recordCount(ivyPair);
  }
  EXPECT_GE(fetchedBy12, 1u) << "fetched within the longest wait";
  EXPECT_GE(recordCount(ivyPair), 3u);
}

}  // namespace
