// The applications an agenda's open-app action offers: the student devices'
// catalogue by platform, filled with this computer's applications (served
// by a stand-in of the local student daemon) where a platform is missing.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "MentorixKit/apps_sharing/MXKInstalledApplicationCache.h"
#include "MentorixKit/apps_sharing/MXKLocalApplicationMetadataProvider.h"
#include "MentorixKit/apps_sharing/tests/MXKApplicationTestSupport.h"
#include "MentorixKit/client/MXKAgendaApplicationProvider.h"
#include "MentorixKit/protocol/MXKStudentDaemonProxy.h"
#include "platform/lessonarykit/desktop/LSKDesktopApplications.h"
#include "platform/lessonarykit/requests/LSKFetchApplicationsRequest.h"
#include "platform/lessonarykit/transport/LSKTransportProviding.h"

namespace {

class AgendaAppsTransportProvider : public LSKTransportProviding {
 public:
  explicit AgendaAppsTransportProvider(std::shared_ptr<LSKLearnerdStandIn> server) : server_(std::move(server)) {}
  void fetchTransportWithCompletion(Completion completion) override {
    // The completion is handed to the main run loop instead of being called here, so a test has to
    // run that loop before the proxy gets its transport.
    PFRunLoop::main().performBlock([this, completion = std::move(completion)] {
      std::shared_ptr<KXTInProcessTransport> mine, theirs;
      KXTInProcessTransport::makePair(&mine, &theirs);
      server_->connectWithClientTransport(theirs);
      completion(mine, nullptr);
    });
  }

 private:
  std::shared_ptr<LSKLearnerdStandIn> server_;
};

using AgendaAppNames = std::set<std::pair<std::uint64_t, std::string>>;

// Reduces applications to comparable pairs. Versions and order drop out, while one bundle
// identifier on platforms 1 and 2 stays two entries.
AgendaAppNames agendaAppNames(const MXKApplicationSet& applications) {
  AgendaAppNames names;
  for (const auto& application : applications) names.insert({application->platform(), application->bundleIdentifier()});
  return names;
}

class AgendaApplicationProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mxk_apps_test::setUpLibrary();
    // Applications left in the shared cache would make a platform count as known and keep the
    // local fallback from filling it.
    cache()->removeAppDescriptors(cache()->appDescriptors());
    apps = {{"org.example.paint", "Paint", "3.7", std::nullopt}, {"org.example.text", "Text", "1.0", std::nullopt}};
    // The lambda reads `apps` anew at each call, so a test edits the vector first and then calls
    // `reload`.
    reload = LSKDesktopApplications::installInLearnerdStandIn(*learnerd, [this] { return apps; });
    // Answers with records for identifiers that are both asked for and in `apps`. An unknown
    // identifier is left out of the map, and a request without a list gets an empty map.
    learnerd->setHandlerForRequestClassName("LSKFetchApplicationsRequest", [this](const auto& operation) {
      auto* request = dynamic_cast<const LSKFetchApplicationsRequest*>(operation->request().get());
      LSKFetchApplicationsResultObject::ApplicationsByIdentifier records;
      for (const auto& app : apps)
        for (const auto& wanted : request->bundleIdentifiers().value_or(std::vector<std::string>{}))
          if (app.bundleIdentifier == wanted) records[wanted] = LSKDesktopApplications::applicationRecord(app);
      auto result = std::make_shared<LSKFetchApplicationsResultObject>();
      result->setApplicationsByIdentifier(std::move(records));
      operation->endOperationWithResultObject(result);
    });
    proxy = MXKStudentDaemonProxy::proxyWithTransportProvider(std::make_shared<AgendaAppsTransportProvider>(learnerd));
    metadata = MXKLocalApplicationMetadataProvider::providerWithRequestPerformer(proxy);
    // The metadata arrives over the transport, so the loop runs until both applications are known
    // and each test starts from a full local catalogue.
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return metadata->applicationInfos().size() == apps.size(); }));
    // Only registers the maker. The counter shows how often the provider really calls it.
    provider->setLocalApplicationProviderMaker([this] {
      ++localProvidersMade;
      return MXKLocalApplicationProvider::providerWithBundleIdentifiers(std::nullopt, proxy, metadata);
    });
  }
  void TearDown() override { cache()->removeAppDescriptors(cache()->appDescriptors()); }

  static const std::shared_ptr<MXKInstalledApplicationCache>& cache() { return MXKInstalledApplicationCache::sharedCache(); }
  // The platform decides where the application is listed: 1 goes to `studentTabrixApps`, 2 to
  // `studentDeskonApps`.
  static MXKApplicationRef student(const std::string& bundleIdentifier, std::uint64_t platform) {
    return MXKApplication::initWithShortVersionString(bundleIdentifier, bundleIdentifier, "1.0", nullptr, platform,
                                                      std::nullopt);
  }
  // Follows the publisher; `heard` gets each set.
  pub::AnyCancellable follow(std::vector<AgendaAppNames>& heard, bool& finished) {
    // Both closures hold references, so `heard` and `finished` must outlive the token. The tests
    // declare them before it, which destroys the token first.
    return provider->applicationsPublisher().sink([&](const pub::Completion<pub::Never>&) { finished = true; },
                                                  [&](const MXKApplicationSet& set) { heard.push_back(agendaAppNames(set)); });
  }

  std::shared_ptr<LSKLearnerdStandIn> learnerd = std::make_shared<LSKLearnerdStandIn>();
  std::vector<LSKDesktopApplication> apps;
  std::function<void()> reload;
  std::shared_ptr<MXKStudentDaemonProxy> proxy;
  std::shared_ptr<MXKLocalApplicationMetadataProvider> metadata;
  std::shared_ptr<MXKAgendaApplicationProvider> provider = std::make_shared<MXKAgendaApplicationProvider>();
  int localProvidersMade = 0;
};

TEST_F(AgendaApplicationProviderTest, WithoutStudentAppsThisComputersAppsAreOfferedAndFollowed) {
  std::vector<AgendaAppNames> heard;
  bool finished = false;
  auto token = follow(heard, finished);
  const AgendaAppNames local{{2, "org.example.paint"}, {2, "org.example.text"}};
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return !heard.empty() && heard.back() == local; }));
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return mxk_apps_test::standInServesPropertySubscription(*learnerd); }));
  apps.push_back({"org.example.new", "New", "1.0", std::nullopt});
  reload();
  AgendaAppNames grown = local;
  grown.insert({2, "org.example.new"});
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return heard.back() == grown; }));
  EXPECT_FALSE(finished);
  // The grown set came through the local provider made at the start; a reload does not make a
  // second one.
  EXPECT_EQ(localProvidersMade, 1);
}

TEST_F(AgendaApplicationProviderTest, AMissingPlatformIsFilledFromThisComputer) {
  cache()->ingestApps({student("org.example.tablet", 1), student("org.example.paint", 1)});
  // A lookup alone does not start the fallback; following the publisher below does.
  EXPECT_EQ(provider->applicationForPlatform("org.example.text", 2), nullptr) << "no fallback made yet";
  EXPECT_NE(provider->applicationForPlatform("org.example.tablet", 1), nullptr);

  std::vector<AgendaAppNames> heard;
  bool finished = false;
  auto token = follow(heard, finished);
  // Paint is expected twice, since the student's copy on platform 1 and the local one on platform
  // 2 are separate entries.
  const AgendaAppNames expected{
      {1, "org.example.tablet"}, {1, "org.example.paint"}, {2, "org.example.paint"}, {2, "org.example.text"}};
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return !heard.empty() && heard.back() == expected; }));
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return mxk_apps_test::standInServesPropertySubscription(*learnerd); }));
  // Removes the local Paint only. The set shrinks from four entries to three, and Paint on
  // platform 1 stays because it comes from the cache.
  apps.erase(apps.begin());
  reload();
  ASSERT_TRUE(PFRunMainLoopUntil([&] {
    return heard.back() == AgendaAppNames{{1, "org.example.tablet"}, {1, "org.example.paint"}, {2, "org.example.text"}};
  }));

  // After the fallback the lookup finds this computer's apps too, by platform.
  auto text = provider->applicationForPlatform("org.example.text", 2);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->platform(), 2u);
  EXPECT_EQ(provider->applicationForPlatform("org.example.text", 1), nullptr) << "another platform, another app";
}

TEST_F(AgendaApplicationProviderTest, BothPlatformsKnownGiveTheirUnionOnceAndDropTheLocalProvider) {
  {
    // With an empty cache, following makes the local provider at once. The scope then ends this
    // subscription before the cache is filled, so only the second one below is measured.
    std::vector<AgendaAppNames> heard;
    bool finished = false;
    auto token = follow(heard, finished);
    ASSERT_NE(provider->localApplicationProvider(), nullptr);
  }
  cache()->ingestApps({student("org.example.tablet", 1), student("org.example.desk", 2)});
  std::vector<AgendaAppNames> heard;
  bool finished = false;
  auto token = follow(heard, finished);
  // The main loop has not run since `follow`, so the single set must have been delivered during
  // the subscription itself.
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard.front(), (AgendaAppNames{{1, "org.example.tablet"}, {2, "org.example.desk"}}));
  // With both platforms in the cache there is nothing local to follow, so the publisher completes,
  // unlike in the fallback case where it stays open.
  EXPECT_TRUE(finished);
  EXPECT_EQ(provider->localApplicationProvider(), nullptr);
  EXPECT_EQ(agendaAppNames(provider->studentTabrixApps()), (AgendaAppNames{{1, "org.example.tablet"}}));
  EXPECT_EQ(agendaAppNames(provider->studentDeskonApps()), (AgendaAppNames{{2, "org.example.desk"}}));
}

}  // namespace
