// This computer's apps as the local student daemon reports them: the
// metadata provider's subscription and fetch, and the providers' records.
#include <gtest/gtest.h>

#include "MentorixKit/apps_sharing/MXKLocalApplicationMetadataProvider.h"
#include "MentorixKit/apps_sharing/MXKLocalApplicationProvider.h"
#include "MentorixKit/apps_sharing/tests/MXKApplicationTestSupport.h"
#include "MentorixKit/protocol/MXKStudentDaemonProxy.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTError.h"
#include "platform/lessonarykit/desktop/LSKDesktopApplications.h"
#include "platform/lessonarykit/values/LSKDevice.h"
#include "platform/lessonarykit/requests/LSKFetchDevicePropertiesResultObject.h"
#include "platform/lessonarykit/transport/LSKTransportProviding.h"

using namespace mxk_apps_test;

namespace {
// Transports to a private stand-in of the student daemon.
class LocalAppsTransportProvider : public LSKTransportProviding {
 public:
  explicit LocalAppsTransportProvider(std::shared_ptr<LSKLearnerdStandIn> server) : server_(std::move(server)) {}
  void fetchTransportWithCompletion(Completion completion) override {
    // The answer comes in a later turn of the main loop, after the call has returned. The block
    // uses this provider when it runs, so the provider has to stay alive until then; the fixture
    // holds it.
    PFRunLoop::main().performBlock([this, completion = std::move(completion)] {
      // The flag is read when the block runs, so its value at that moment counts and not the one
      // at the time of the call.
      if (unavailable) return completion(nullptr, KXTErrorWithCodeAndUserInfo(KXTErrorConnectionRejected));
      std::shared_ptr<KXTInProcessTransport> mine, theirs;
      KXTInProcessTransport::makePair(&mine, &theirs);
      // The daemon's end is connected before the client gets its own, so the first message finds
      // the other side in place.
      server_->connectWithClientTransport(theirs);
      completion(mine, nullptr);
    });
  }
  bool unavailable = false;

 private:
  std::shared_ptr<LSKLearnerdStandIn> server_;
};

// Plays a student daemon whose list of installed apps is the vector apps. A test edits the vector
// and calls reload to announce the change, then watches the providers follow.
class LocalApplicationProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setUpLibrary();
    // The entries differ on purpose: one has an icon path that leads nowhere, two have no icon
    // path, and the last has no version either.
    apps = {{"com.vorel.webview", "Web", "17.4", "/nonexistent.png"},
            {"org.example.paint", "Paint", "3.7", std::nullopt},
            {"org.example.text", "Text", std::nullopt, std::nullopt}};
    // The closure returns the vector as it is at each call, so edits made by a test are picked up
    // at the next read. The returned function starts such a read.
    reload = LSKDesktopApplications::installInLearnerdStandIn(*learnerd, [this] {
      ++sourceReads;
      return apps;
    });
    // Answers record requests and counts them, which lets the tests tell a new fetch from a record
    // that is kept.
    learnerd->setHandlerForRequestClassName("LSKFetchApplicationsRequest", [this](const auto& operation) {
      ++recordFetches;
      auto* request = dynamic_cast<const LSKFetchApplicationsRequest*>(operation->request().get());
      // The result holds records for identifiers that were asked for and are also in apps. One
      // that is not installed simply has no entry, and the request still succeeds.
      LSKFetchApplicationsResultObject::ApplicationsByIdentifier records;
      for (const auto& app : apps)
        for (const auto& wanted : request->bundleIdentifiers().value_or(std::vector<std::string>{}))
          if (app.bundleIdentifier == wanted) {
            auto record = LSKDesktopApplications::applicationRecord(app);
            // Every record gets the same test image, whatever icon path its entry has.
            record->setIconData(iconPNG());
            records[wanted] = record;
          }
      auto result = std::make_shared<LSKFetchApplicationsResultObject>();
      result->setApplicationsByIdentifier(std::move(records));
      operation->endOperationWithResultObject(result);
    });
    transports = std::make_shared<LocalAppsTransportProvider>(learnerd);
    proxy = MXKStudentDaemonProxy::proxyWithTransportProvider(transports);
  }
  // Returns once the provider knows as many infos as there are apps, so a record provider made
  // afterwards finds the list filled.
  std::shared_ptr<MXKLocalApplicationMetadataProvider> makeMetadata() {
    auto metadata = MXKLocalApplicationMetadataProvider::providerWithRequestPerformer(proxy);
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return metadata->applicationInfos().size() == apps.size(); }));
    return metadata;
  }
  // A set leaves the order of the records out of the comparison.
  static std::set<std::string> identifiersOf(const std::vector<MXKApplicationRef>& applications) {
    std::set<std::string> identifiers;
    for (const auto& application : applications) identifiers.insert(application->bundleIdentifier());
    return identifiers;
  }

  std::shared_ptr<LSKLearnerdStandIn> learnerd = std::make_shared<LSKLearnerdStandIn>();
  std::vector<LSKDesktopApplication> apps;
  std::function<void()> reload;
  int sourceReads = 0;
  int recordFetches = 0;
  std::shared_ptr<LocalAppsTransportProvider> transports;
  std::shared_ptr<MXKStudentDaemonProxy> proxy;
};
}  // namespace

TEST_F(LocalApplicationProviderTest, ProvidersPublishTheRecordsOfTheirAppsAndFollowChanges) {
  auto metadata = makeMetadata();
  EXPECT_TRUE(metadata->isApplicationWithBundleIdentifierInstalled("org.example.paint"));
  EXPECT_FALSE(metadata->isApplicationWithBundleIdentifierInstalled("org.example.other"));

  // Made once the infos are known: fetches and publishes at once, only its own apps.
  auto navigable = MXKLocalApplicationProvider::providerWithBundleIdentifiers(
      std::vector<std::string>{"com.vorel.webview", "com.vorel.books"}, proxy, metadata);
  // No identifier list means every installed app, three at this point.
  auto all = MXKLocalApplicationProvider::providerWithBundleIdentifiers(std::nullopt, proxy, metadata);
  int changes = 0;
  // Added before the main loop runs again, so the first publication is counted too and changes
  // stands at 1 below.
  auto observation = navigable->addObserver("applications", 0, [&](const PFKeyValueChange&) { ++changes; });
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return navigable->applications().size() == 1 && all->applications().size() == 3; }));
  EXPECT_EQ(identifiersOf(navigable->applications()), (std::set<std::string>{"com.vorel.webview"}));
  // Kept so that the record after the update can be compared by pointer and shown to be a new
  // object.
  const auto web = navigable->applications().front();
  EXPECT_EQ(web->platform(), 2u);  // this computer's platform
  EXPECT_EQ(web->locale()->identifier(), "en_US");
  EXPECT_EQ(changes, 1);

  // A new version changes the info: refetched and replaced; a new app joins
  // the all-apps provider only.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return mxk_apps_test::standInServesPropertySubscription(*learnerd); }));
  const int fetchesBefore = recordFetches;
  apps[0].shortVersionString = "18.0";
  apps.push_back({"org.example.new", "New", "1.0", std::nullopt});
  reload();
  // The provider with its own list must change once more and not twice, since the new app is not
  // on that list.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return all->applications().size() == 4 && changes == 2; }));
  EXPECT_NE(navigable->applications().front(), web);
  EXPECT_EQ(navigable->applications().front()->version()->majorVersion(), 18);
  // One request asks for the new web record, the other for the web record and the new app
  // together. Paint and Text are unchanged and not asked for again.
  EXPECT_EQ(recordFetches, fetchesBefore + 2);  // one per provider, only the changed apps

  // Removing an app drops its record without a request.
  apps.erase(apps.begin());
  reload();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return navigable->applications().empty(); }));
  // The count is the same as before the removal, so the records were dropped on the strength of
  // the info list alone.
  EXPECT_EQ(recordFetches, fetchesBefore + 2);
  EXPECT_EQ(identifiersOf(all->applications()),
            (std::set<std::string>{"org.example.paint", "org.example.text", "org.example.new"}));

  // Nothing installed any more clears every shell.
  apps.clear();
  reload();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return all->applications().empty(); }));
  EXPECT_TRUE(metadata->applicationInfos().empty());
}

TEST_F(LocalApplicationProviderTest, AnUnexpectedAnswerIsLoggedAndASubscriptionThatEndsIsStartedAgain) {
  // Time moves only when the test advances it. The clock is in place before the provider is made,
  // so the wait before a restart is under the test's control.
  PFScopedManualClock clock;
  // Answers a request for properties with a result object meant for applications.
  learnerd->setHandlerForRequestClassName("LSKFetchDevicePropertiesRequest", [](const auto& operation) {
    operation->endOperationWithResultObject(std::make_shared<LSKFetchApplicationsResultObject>());
  });
  int subscriptions = 0;
  // Ends every subscription at once with an error, so the count equals the number of attempts.
  learnerd->setHandlerForRequestClassName("LSKDevicePropertyNotificationSubscriptionRequest", [&](const auto& operation) {
    ++subscriptions;
    operation->endOperationWithError(LSKErrorWithCodeAndUserInfo(LSKErrorServiceUnavailable));
  });
  PFLogCapture log;
  auto metadata = MXKLocalApplicationMetadataProvider::providerWithRequestPerformer(proxy);
  // The answer of another class is refused on the way (the request names
  // its result class) and reaches the provider as a failed fetch.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return log.contains("Failed to fetch application infos"); }));
  // Waiting until the ended operation has been let go makes sure that the provider has dealt with
  // the failure before the clock is moved.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return subscriptions == 1 && metadata->applicationInfoSubscriptionOperation() == nullptr; }));
  EXPECT_TRUE(log.contains("Application info subscription operation unexpectedly finished"));
  EXPECT_TRUE(metadata->applicationInfos().empty());
  // After half a second there must still be one attempt; after the second half there must be two.
  // Without the delay, a daemon that keeps refusing would be asked again at once, over and over.
  clock.advance(0.5);
  PFRunLoop::main().runPending();
  EXPECT_EQ(subscriptions, 1);
  clock.advance(0.5);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return subscriptions == 2; }));
  // The second attempt fails like the first and would lead to a third. Five seconds is well past
  // the delay of one second, so a count still at 2 shows that stopping ended the restarts.
  metadata->stopMonitoring();
  PFRunLoop::main().runPending();
  clock.advance(5);
  EXPECT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(subscriptions, 2);
}
