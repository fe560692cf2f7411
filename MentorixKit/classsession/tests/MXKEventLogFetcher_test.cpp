// The event-log fetcher on the manual clock, against a scripted device: the
// sleep/wake cycle, the debounce, the cursor and session token, the record
// it stores (or, for an answer without a log, does not store) and the cache
// warming of the apps a log names.
#include <gtest/gtest.h>

#include "MentorixKit/classsession/MXKEventLogFetcher.h"
#include "MentorixKit/classsession/MXKInMemoryEventLogStore.h"
#include "MentorixKit/classsession/tests/MXKDeviceConnectionTestSupport.h"
#include "platform/foundation/PFKeyedArchiver.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/foundation/testkit/PFManualTimeSource.h"
#include "platform/foundation/PFNotificationCenter.h"
#include "platform/kestrix/KXTTaskClient.h"
#include "platform/lessonarykit/values/LSKDevice.h"
#include "platform/lessonarykit/values/LSKDeviceNotifications.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/requests/LSKFetchLogEventsRequest.h"
#include "platform/lessonarykit/requests/LSKFetchLogEventsResultObject.h"

namespace {

// Dates on the manual clock.
class FetcherTestDates : public MXKDateProviding {
 public:
  PFDate now() override { return PFDate::dateWithTimeIntervalSince1970(1700000000.0 + PFRunLoop::main().now()); }
};

class FetcherTestMapping : public MXKDeviceToStudentMapping {
 public:
  std::map<std::string, std::string> students;
  std::optional<std::string> studentIdentifierForDeviceIdentifier(const std::string& device) const override {
    auto found = students.find(device);
    return found == students.end() ? std::nullopt : std::optional<std::string>(found->second);
  }
};

class FetcherTestDelegate : public MXKEventLogFetcherDelegate {
 public:
  std::shared_ptr<KXTTaskClient> client;
  std::vector<MXKStudentDevicePairIdentifierRef> active;
  std::vector<std::shared_ptr<LSKFetchLogEventsRequest>> requests;
  int held = 0;
  std::shared_ptr<KXTRemoteTaskOperation> eventLogFetcherNeedsOperationForRequestOnStudentDevicePair(
      MXKEventLogFetcher&, const std::shared_ptr<KXTTaskRequest>& request, const MXKStudentDevicePairIdentifierRef&) override {
    requests.push_back(std::dynamic_pointer_cast<LSKFetchLogEventsRequest>(request));
    return client->prepareTaskOperationForRequest(request);
  }
  void eventLogFetcherNeedsToAcquireActivityAssertion(MXKEventLogFetcher&) override { ++held; }
  void eventLogFetcherNeedsToReleaseActivityAssertion(MXKEventLogFetcher&) override { --held; }
  std::vector<MXKStudentDevicePairIdentifierRef> eventLogFetcherNeedsActivePairIdentifiers(MXKEventLogFetcher&) override {
    return active;
  }
  std::uint64_t eventLogFetcherNeedsPlatformForDevice(MXKEventLogFetcher&, const std::string&) override { return 2; }
};

// The memory store, or, once told to hold, a store that keeps each record
// handed over until the test says what became of it.
class HoldingEventLogStore : public MXKInMemoryEventLogStore {
 public:
  bool hold = false;
  std::vector<StoreCompletion> held;
  void storeRecordWithCompletion(const MXKEventLogStoreRecordRef& record, StoreCompletion completion) override {
    if (!hold) return MXKInMemoryEventLogStore::storeRecordWithCompletion(record, std::move(completion));
    held.push_back(std::move(completion));
  }
};

class EventLogFetcherTest : public mxk_test::ConnectionTest {
 protected:
  void SetUp() override {
    ConnectionTest::SetUp();
    std::shared_ptr<KXTInProcessTransport> teacherEnd, deviceEnd;
    KXTInProcessTransport::makePair(&teacherEnd, &deviceEnd);
    device->server()->connectWithClientTransport(deviceEnd);
    delegate->client = std::make_shared<KXTTaskClient>();
    delegate->client->connectWithTransport(teacherEnd);
    // The device answers with the next scripted result (a log over the
    // last minute with one open-apps event) unless told otherwise.
    device->answer = [this](mxk_test::ScriptedOperation& operation) {
      if (nextError) return operation.endOperationWithError(nextError);
      operation.endOperationWithResultObject(nextResult ? nextResult : resultOverLastMinute());
    };
    fetcher = std::make_shared<MXKEventLogFetcher>(store, dates);
    fetcher->setDelegate(delegate);
    fetcher->setDeviceToStudentMapping(mapping);
    fetcher->setApplicationCacheWarmer([this](const std::vector<std::string>& apps, std::uint64_t platform,
                                              const std::string& deviceIdentifier) {
      warmed.push_back(deviceIdentifier + " " + std::to_string(platform) + " " + std::to_string(apps.size()));
    });
    mapping->students["d-1"] = "ivy";
  }
  void TearDown() override { fetcher.reset(); }

  std::shared_ptr<LSKFetchLogEventsResultObject> resultOverLastMinute(double deviceClockOffset = -5.0) {
    const PFDate deviceNow = dates->now().dateByAddingTimeInterval(deviceClockOffset);
    auto result = std::make_shared<LSKFetchLogEventsResultObject>();
    result->setEventLog(std::make_shared<LSKEventLog>(
        deviceNow.dateByAddingTimeInterval(-60), deviceNow,
        std::vector<std::shared_ptr<LSKLogEvent>>{std::make_shared<LSKLogEvent>(
            std::string(LSKOpenAppsDidChangeEventName), deviceNow.dateByAddingTimeInterval(-30),
            PFValue::Dictionary{{LSKOpenAppsDidChangeEventBundleIdentifiersUserInfoKey,
                                 PFValue(PFValue::Array{PFValue("com.vorel.notes"), PFValue("com.vorel.browser")})}})}));
    result->setSessionToken("device-session-1");
    result->setCurrentDate(deviceNow);
    return result;
  }
  std::size_t recordCount(const FWFControlGroupIdentifierRef& course_) {
    PFErrorRef error;
    auto records = store->recordsForCourseIdentifier(*course_, &error);
    std::size_t count = 0;
    for (const auto& [pair, set] : *records) count += set.size();
    return count;
  }
  void advance(double seconds) {
    clock.advance(seconds);
    EXPECT_TRUE(PFRunMainLoopUntilIdle());
  }
  bool waitForRecords(std::size_t count) {
    return waitFor([&] { return recordCount(course) == count && device->server()->clientSessions().size() == 1; });
  }

  PFScopedManualClock clock;
  std::shared_ptr<mxk_test::ScriptedDevice> device = mxk_test::ScriptedDevice::make();
  std::shared_ptr<FetcherTestDates> dates = std::make_shared<FetcherTestDates>();
  std::shared_ptr<HoldingEventLogStore> store = std::make_shared<HoldingEventLogStore>();
  std::shared_ptr<FetcherTestDelegate> delegate = std::make_shared<FetcherTestDelegate>();
  std::shared_ptr<FetcherTestMapping> mapping = std::make_shared<FetcherTestMapping>();
  std::shared_ptr<MXKEventLogFetcher> fetcher;
  std::shared_ptr<LSKFetchLogEventsResultObject> nextResult;
  PFErrorRef nextError;
  std::vector<std::string> warmed;
  FWFControlGroupIdentifierRef course = std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 4);
  MXKStudentDevicePairIdentifierRef ivy = std::make_shared<MXKStudentDevicePairIdentifier>("ivy", "d-1");
};

TEST_F(EventLogFetcherTest, TheCycleFetchesEachActivePairOncePerWakePeriodFromItsCursor) {
  delegate->active = {ivy};
  fetcher->setActiveCourseIdentifier(course);
  EXPECT_TRUE(fetcher->hasWakeUpTimer());
  advance(30);
  // The same course again changes nothing: the timer keeps its time.
  fetcher->setActiveCourseIdentifier(std::make_shared<FWFControlGroupIdentifier>(course->organizationUUID(), course->groupID()));
  advance(29.5);
  EXPECT_FALSE(fetcher->isAwake());
  EXPECT_TRUE(delegate->requests.empty());
  advance(0.5);  // 60 s: awake, the assertion held, the fetch 2 s later
  EXPECT_TRUE(fetcher->isAwake());
  EXPECT_EQ(delegate->held, 1);
  advance(1.9);
  EXPECT_TRUE(delegate->requests.empty());
  advance(0.1);
  ASSERT_EQ(delegate->requests.size(), 1u);
  EXPECT_EQ(delegate->requests[0]->cursorDate(), PFDate::distantPast());
  EXPECT_EQ(delegate->requests[0]->sessionToken(), std::nullopt);
  ASSERT_TRUE(waitForRecords(1));
  PFErrorRef error;
  auto records = store->recordsForCourseIdentifier(*course, &error);
  const auto& record = *records->at(ivy).begin();
  EXPECT_EQ(record->sessionToken(), "device-session-1");
  EXPECT_NEAR(record->dateOffset(), 5.0, 1e-6);
  EXPECT_EQ(record->platform(), 2u);
  EXPECT_EQ(warmed, (std::vector<std::string>{"d-1 2 2"}));

  // A pair becoming active while awake: fetched unless already fetched.
  fetcher->activePairIdentifiersDidChange();
  advance(5);
  EXPECT_EQ(delegate->requests.size(), 1u);
  advance(23);  // 90 s: asleep, the assertion released
  EXPECT_FALSE(fetcher->isAwake());
  EXPECT_EQ(delegate->held, 0);
  fetcher->activePairIdentifiersDidChange();
  advance(59);
  EXPECT_EQ(delegate->requests.size(), 1u);
  advance(3);  // 150 s + 2 s: the next period, from the stored end date and token
  ASSERT_EQ(delegate->requests.size(), 2u);
  EXPECT_EQ(delegate->requests[1]->cursorDate(), record->eventLog()->endDate());
  EXPECT_EQ(delegate->requests[1]->sessionToken(), "device-session-1");
  ASSERT_TRUE(waitForRecords(2));

  // Ending the class ends the wake period and the cycle.
  advance(10);
  EXPECT_TRUE(fetcher->isAwake());
  fetcher->setActiveCourseIdentifier(nullptr);
  EXPECT_FALSE(fetcher->isAwake());
  EXPECT_EQ(delegate->held, 0);
  EXPECT_FALSE(fetcher->hasWakeUpTimer());
  EXPECT_FALSE(fetcher->hasSleepTimer());
}

TEST_F(EventLogFetcherTest, DeviceNotesWithinTwoSecondsGiveOneFetch) {
  PFLogCapture log;
  fetcher->setActiveCourseIdentifier(course);
  auto record = std::make_shared<LSKDevice>();
  EXPECT_TRUE(record->setValueForPropertyKey(PFValue("d-1"), LSKDeviceIdentifierKey));
  for (int i = 0; i < 3; ++i) {
    PFNotificationCenter::defaultCenter().postNotificationName(LSKLogEventsDidChangeNotificationName, record);
    advance(0.4);
  }
  advance(1.5);
  EXPECT_TRUE(delegate->requests.empty());
  advance(0.2);  // 2 s after the third
  EXPECT_EQ(delegate->requests.size(), 1u);
  ASSERT_TRUE(waitForRecords(1));
  // A device without a student here is logged and dropped.
  fetcher->logEventsDidChangeForDeviceWithIdentifier("d-unknown");
  advance(3);
  EXPECT_EQ(delegate->requests.size(), 1u);
  EXPECT_TRUE(log.contains("because it has no associated student identifier"));
}

TEST_F(EventLogFetcherTest, ADeviceWhoseNotesNeverPauseIsStillFetchedWithinTheMaximumWait) {
  // A note every 0.5 s from the start of the class, through a whole sleep
  // and wake period: the pending fetch moves with each note, but never past
  // the maximum wait after the first one it holds.
  delegate->active = {ivy};
  fetcher->setActiveCourseIdentifier(course);
  std::vector<double> fetchTimes;
  for (int tick = 1; tick <= 160; ++tick) {
    fetcher->logEventsDidChangeForDeviceWithIdentifier("d-1");
    const std::size_t before = delegate->requests.size();
    advance(0.5);
    if (delegate->requests.size() > before) fetchTimes.push_back(tick * 0.5);
  }
  ASSERT_GE(fetchTimes.size(), 7u);
  EXPECT_LE(fetchTimes.front(), MXKEventLogFetcher::kMaximumDebounceWait + 0.5);
  for (std::size_t i = 1; i < fetchTimes.size(); ++i)
    EXPECT_LE(fetchTimes[i] - fetchTimes[i - 1], MXKEventLogFetcher::kMaximumDebounceWait + 0.5) << i;
  // 80 s: awake since 60 s, the period's own fetch joined the pending one.
  EXPECT_EQ(delegate->held, 1);
  ASSERT_TRUE(waitFor([&] { return fetcher->runningFetchCount() == 0; }));
  EXPECT_GE(recordCount(course), 1u);
}

// The store gets the answer's bytes as the device sent them, not a new
// archive of the decoded log.
TEST_F(EventLogFetcherTest, TheRecordCarriesTheAnswerAsTheDeviceSentIt) {
  fetcher->setActiveCourseIdentifier(course);
  nextResult = resultOverLastMinute();
  const auto sent = PFKeyedArchiver::archivedDataWithRootObject(nextResult, nullptr);
  ASSERT_TRUE(sent);
  ASSERT_NE(fetcher->fetchLogEventsForStudentDevicePairIdentifier(ivy), nullptr);
  ASSERT_TRUE(waitForRecords(1));
  PFErrorRef error;
  auto records = store->recordsForCourseIdentifier(*course, &error);
  const auto& record = *records->at(ivy).begin();
  ASSERT_TRUE(record->eventLogArchive());
  EXPECT_EQ(*record->eventLogArchive(), *sent);
  EXPECT_TRUE(PFObjectsEqual(record->eventLog(), nextResult->eventLog()));
}

TEST_F(EventLogFetcherTest, AnswersThatCannotBeStoredAreDroppedAndAFetchKeepsItsCourse) {
  PFLogCapture log;
  fetcher->setActiveCourseIdentifier(course);
  // No event log: nothing stored.
  nextResult = std::make_shared<LSKFetchLogEventsResultObject>();
  nextResult->setSessionToken("t");
  ASSERT_NE(fetcher->fetchLogEventsForStudentDevicePairIdentifier(ivy), nullptr);
  ASSERT_TRUE(waitFor([&] { return fetcher->runningFetchCount() == 0; }));
  // A log without any date: nothing stored either.
  nextResult = std::make_shared<LSKFetchLogEventsResultObject>();
  nextResult->setEventLog(std::make_shared<LSKEventLog>(std::nullopt, std::nullopt, std::vector<std::shared_ptr<LSKLogEvent>>{}));
  fetcher->fetchLogEventsForStudentDevicePairIdentifier(ivy);
  ASSERT_TRUE(waitFor([&] { return fetcher->runningFetchCount() == 0; }));
  // A failing fetch: nothing.
  nextResult.reset();
  nextError = LSKErrorWithCodeAndUserInfo(18, {});
  fetcher->fetchLogEventsForStudentDevicePairIdentifier(ivy);
  ASSERT_TRUE(waitFor([&] { return fetcher->runningFetchCount() == 0; }));
  EXPECT_EQ(recordCount(course), 0u);
  EXPECT_TRUE(warmed.empty());
  EXPECT_EQ(device->requestClasses.size(), 3u);
  EXPECT_TRUE(log.contains("Failed to fetch log events from device"));

  // No clock in the answer: offset 0. The class changes before the answer:
  // the record belongs to the course the fetch was for.
  nextError.reset();
  nextResult = resultOverLastMinute();
  nextResult->setCurrentDate(std::nullopt);
  fetcher->fetchLogEventsForStudentDevicePairIdentifier(ivy);
  auto other = std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 9);
  fetcher->setActiveCourseIdentifier(other);
  ASSERT_TRUE(waitForRecords(1));
  PFErrorRef error;
  EXPECT_EQ((*store->recordsForCourseIdentifier(*course, &error)->at(ivy).begin())->dateOffset(), 0.0);
  EXPECT_EQ(recordCount(other), 0u);

  // Without a class nothing is fetched.
  fetcher->setActiveCourseIdentifier(nullptr);
  EXPECT_EQ(fetcher->fetchLogEventsForStudentDevicePairIdentifier(ivy), nullptr);
}

// A log's apps are looked up once the store says the log is stored; a log
// it fails to store is logged, and its apps are not looked up.
TEST_F(EventLogFetcherTest, TheAppsOfALogAreLookedUpOnlyOnceTheStoreHasStoredIt) {
  PFLogCapture log;
  store->hold = true;
  fetcher->setActiveCourseIdentifier(course);
  fetcher->fetchLogEventsForStudentDevicePairIdentifier(ivy);
  fetcher->fetchLogEventsForStudentDevicePairIdentifier(ivy);
  ASSERT_TRUE(waitFor([&] { return store->held.size() == 2; }));
  EXPECT_TRUE(warmed.empty());
  store->held[0](nullptr);
  EXPECT_EQ(warmed, (std::vector<std::string>{"d-1 2 2"}));
  store->held[1](LSKErrorWithCodeAndUserInfo(18, {}));
  EXPECT_EQ(warmed.size(), 1u);
  EXPECT_TRUE(log.contains("Failed to store event log in store"));
  // A store answering after the fetcher is gone reaches nothing.
  fetcher->fetchLogEventsForStudentDevicePairIdentifier(ivy);
  ASSERT_TRUE(waitFor([&] { return store->held.size() == 3; }));
  fetcher.reset();
  store->held[2](nullptr);
  EXPECT_EQ(warmed.size(), 1u);
}

}  // namespace

namespace {

// Fetching every active pair now (as a summary is asked for): the fetch
// waiting out its debounce runs at once, and the completion runs once what
// came back is stored, once a fetch failed, or once the time-out passed for
// a device that does not answer; exactly once, at once with nothing to fetch.
TEST_F(EventLogFetcherTest, FetchingTheActivePairsNowEndsOnceTheirAnswersAreStoredOrTheTimeOutPassed) {
  fetcher->setActiveCourseIdentifier(course);
  int done = 0;
  fetcher->fetchActivePairsNow(10, [&] { ++done; });
  EXPECT_EQ(done, 1) << "nothing to fetch";

  delegate->active = {ivy};
  store->hold = true;
  fetcher->logEventsDidChangeForDeviceWithIdentifier("d-1");
  EXPECT_EQ(fetcher->pendingFetchCount(), 1u);
  fetcher->fetchActivePairsNow(10, [&] { ++done; });
  EXPECT_EQ(fetcher->pendingFetchCount(), 0u) << "the waiting fetch runs now";
  ASSERT_TRUE(waitFor([&] { return store->held.size() == 1; }));
  EXPECT_EQ(done, 1) << "answered but not stored yet";
  store->held[0](nullptr);
  EXPECT_EQ(done, 2);
  advance(3);
  EXPECT_EQ(delegate->requests.size(), 1u) << "the debounced fetch does not run again";

  // A failing fetch ends the wait too.
  store->hold = false;
  nextError = LSKErrorWithCodeAndUserInfo(18, {});
  fetcher->fetchActivePairsNow(10, [&] { ++done; });
  ASSERT_TRUE(waitFor([&] { return done == 3; }));

  // A device that does not answer: the time-out ends the wait, once.
  nextError.reset();
  std::vector<std::shared_ptr<mxk_test::ScriptedOperation>> unanswered;
  device->answer = [&](mxk_test::ScriptedOperation& operation) {
    unanswered.push_back(operation.sharedAs<mxk_test::ScriptedOperation>());
  };
  fetcher->fetchActivePairsNow(10, [&] { ++done; });
  ASSERT_TRUE(waitFor([&] { return unanswered.size() == 1; }));
  advance(9.9);
  EXPECT_EQ(done, 3);
  advance(0.2);
  EXPECT_EQ(done, 4);
  unanswered.front()->endOperationWithResultObject(resultOverLastMinute());
  ASSERT_TRUE(waitForRecords(1));
  EXPECT_EQ(done, 4);
}

}  // namespace
