// Warming the catalogue for an open class, on the manual clock.
#include <gtest/gtest.h>

#include "MentorixKit/apps_sharing/MXKApplicationCacheWarmer.h"
#include "MentorixKit/apps_sharing/tests/MXKApplicationTestSupport.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/foundation/testkit/PFManualTimeSource.h"
#include "platform/lessonarykit/configuration/LSKFileBasedKeyedDataStore.h"

using namespace mxk_apps_test;

namespace {
class ApplicationCacheWarmerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setUpLibrary();
    for (const char* identifier : {"org.example.notes", "org.example.maps", "org.example.paint"})
      device.apps.push_back({identifier, identifier, "2.0"});
    daemon.devices["device-1"] = device.performer;
    cache = std::make_shared<MXKInstalledApplicationCache>(
        std::make_shared<LSKFileBasedKeyedDataStore>(home.path() + "/InstalledApplications"));
  }
  // The member claims the same three apps at 2.0 that SetUp gave the device, so what it advertises
  // can really be fetched.
  std::shared_ptr<FakeMember> member(const char* deviceIdentifier, bool online) {
    auto m = std::make_shared<FakeMember>();
    m->device = deviceIdentifier;
    m->online = online;
    m->versions = versionsOf({{"org.example.notes", "2.0"}, {"org.example.maps", "2.0"}, {"org.example.paint", "2.0"}});
    return m;
  }
  PFTestHome home;
  PFScopedLocale locale{"en_US"};
  // Declared ahead of the daemon, device and cache, so the manual clock is in place before they
  // are built and is removed after they are gone.
  PFScopedManualClock clock;
  StandInTeacherDaemon daemon;
  ScriptedAppDevice device;
  MXKInstalledApplicationCacheRef cache;
  std::shared_ptr<FakeMembersProvider> provider = std::make_shared<FakeMembersProvider>();
};
}  // namespace

TEST_F(ApplicationCacheWarmerTest, ChangesWithinThirtySecondsGiveOneRewarm) {
  auto first = member("device-1", false);
  provider->members = {first};
  auto warmer = MXKApplicationCacheWarmer::warmerWithDaemonProxyClassMembersProvider(daemon.proxy, provider, cache);
  EXPECT_TRUE(warmer->isScheduled());  // the members already there count as added
  EXPECT_EQ(warmer->knownClassMembers().size(), 1u);

  // Two more changes arrive at 10 s. The check at 20 s finds no request yet, and the warm at 30 s
  // shows that they joined the pending one: had they restarted the delay, it would have run at 40
  // s.
  clock.advance(10);
  first->setOnline(true);
  auto second = member("device-1", true);
  provider->setMembers({first, second});
  clock.advance(10);
  PFRunLoop::main().runPending();
  EXPECT_TRUE(device.requests.empty());

  clock.advance(10);  // 30 s after the first change
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return cache->appDescriptors().size() == 3; }));
  EXPECT_FALSE(warmer->isScheduled());
  EXPECT_EQ(device.requests.size(), 1u);  // one source for all three apps, one chunk

  // Nothing changed since: nothing more.
  clock.advance(60);
  EXPECT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(device.requests.size(), 1u);

  // Removing a member schedules nothing; a member going offline does, and
  // the re-warm then ignores it (the cache is as good as the others offer).
  provider->setMembers({first});
  EXPECT_FALSE(warmer->isScheduled());
  EXPECT_EQ(second->observerCount(), 0u);
  // With the remaining member offline there is no device to ask, so the re-warm runs after 30 s
  // and the request count stays at 1.
  first->setOnline(false);
  EXPECT_TRUE(warmer->isScheduled());
  clock.advance(30);
  EXPECT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(device.requests.size(), 1u);
  EXPECT_FALSE(warmer->isScheduled());
}

TEST_F(ApplicationCacheWarmerTest, AGoneWarmerDropsItsPendingRewarm) {
  auto online = member("device-1", true);
  provider->members = {online};
  auto warmer = MXKApplicationCacheWarmer::warmerWithDaemonProxyClassMembersProvider(daemon.proxy, provider, cache);
  EXPECT_EQ(online->observerCount(), 1u);
  warmer.reset();
  EXPECT_EQ(online->observerCount(), 0u);
  // One second past the delay, so a re-warm that outlived its warmer would show up as a request.
  clock.advance(31);
  EXPECT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_TRUE(device.requests.empty());
}
