// The installed-application catalogue warmed for a class of simulated
// devices, each reached through its device connection manager: on the
// manual clock, 30 s after a change, in chunks of 8, one at a time.
#include <gtest/gtest.h>

#include <filesystem>

#include "MentorixKit/apps_sharing/MXKApplicationCacheWarmer.h"
#include "MentorixKit/apps_sharing/MXKFetchApplicationOperation.h"
#include "MentorixKit/apps_sharing/tests/MXKApplicationTestSupport.h"
#include "MentorixKit/classsession/tests/MXKDeviceConnectionTestSupport.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/foundation/testkit/PFManualTimeSource.h"
#include "platform/lessonarykit/configuration/LSKFileBasedKeyedDataStore.h"
#include "platform/lessonarykit/LSKTimerPrimitives.h"
#include "platform/lessonarykit/student/LSKSimulatedDevice.h"

namespace {

LSKSimulatedDeviceProfile warmingProfile(std::size_t number, const std::string& version) {
  auto profile = LSKSimulatedDeviceProfile::tabletProfile(number);
  profile.installedApplications.clear();
  for (int i = 1; i <= 17; ++i) {
    const std::string identifier = "org.example.app" + std::to_string(100 + i);
    profile.installedApplications.push_back({identifier, version, "1", "App " + std::to_string(i)});
  }
  // Two apps the device lists but cannot describe.
  profile.undescribableApplications = {"org.example.app105", "org.example.app112"};
  return profile;
}

class InstalledApplicationWarmingTest : public mxk_test::ConnectionTest {
 protected:
  void SetUp() override {
    ConnectionTest::SetUp();
    auto newer = warmingProfile(1, "2.0");
    auto older = warmingProfile(2, "1.0");
    // Only the older device has this one, so it is asked for it.
    older.installedApplications.push_back({"../x", "1.0", "1", "Escape"});
    connectDevice(newer);
    connectDevice(older);
    cache = makeCache();
  }
  void connectDevice(LSKSimulatedDeviceProfile profile) {
    LSKSimulatedDevice::Configuration configuration;
    configuration.profile = std::move(profile);
    configuration.timers = std::make_shared<LSKRunLoopTimerPrimitives>();
    auto made = LSKSimulatedDevice::deviceWithHome(home.path() + "/device-" + std::to_string(devices.size() + 1),
                                                  configuration);
    ASSERT_TRUE(made.ok());
    auto device = made.value();
    ASSERT_TRUE(device->enrollInCourse(session->groupIdentifier(), "student-00" + std::to_string(devices.size() + 1), {}));
    auto manager = makeManager();
    std::shared_ptr<KXTInProcessTransport> teacherEnd, deviceEnd;
    KXTInProcessTransport::makePair(&teacherEnd, &deviceEnd);
    device->serveConnection(deviceEnd);
    manager->connectWithTransport(teacherEnd);
    ASSERT_TRUE(waitFor([&] { return device->isInClass() && manager->device(); }));
    // The class member of the device, as the app sees it.
    auto member = std::make_shared<mxk_apps_test::FakeMember>();
    member->device = device->identifier();
    member->deviceLocale = PFLocale(configuration.profile.localeIdentifier);
    member->devicePlatform = static_cast<std::uint64_t>(configuration.profile.platform);
    member->versions = mxk_installedApplicationVersionByBundleIdentifier(*manager->device());
    member->online = true;
    daemon.devices[device->identifier()] = manager;
    devices.push_back(device);
    managers.push_back(manager);
    members.push_back(member);
  }
  std::string cacheFolder() const { return home.path() + "/InstalledApplications"; }
  MXKInstalledApplicationCacheRef makeCache() {
    return std::make_shared<MXKInstalledApplicationCache>(std::make_shared<LSKFileBasedKeyedDataStore>(cacheFolder()));
  }

  PFTestHome home;
  PFScopedLocale locale{"en_US"};
  PFScopedManualClock clock;
  mxk_apps_test::StandInTeacherDaemon daemon;
  std::vector<std::shared_ptr<LSKSimulatedDevice>> devices;
  std::vector<MXKDeviceConnectionManagerRef> managers;
  std::vector<std::shared_ptr<mxk_apps_test::FakeMember>> members;
  std::shared_ptr<mxk_apps_test::FakeMembersProvider> provider = std::make_shared<mxk_apps_test::FakeMembersProvider>();
  MXKInstalledApplicationCacheRef cache;
};

}  // namespace

TEST_F(InstalledApplicationWarmingTest, TheClassIsWarmedFromItsBestDevicesAndTheRecordsOutliveARestart) {
  ASSERT_EQ(members.size(), 2u);
  ASSERT_EQ(members[0]->versions.size(), 17u);
  members[1]->online = false;
  provider->members = {members[0], members[1]};
  PFLogCapture log;
  auto warmer = MXKApplicationCacheWarmer::warmerWithDaemonProxyClassMembersProvider(daemon.proxy, provider, cache);

  clock.advance(20);
  members[1]->setOnline(true);  // within the 30 s: still one re-warm
  clock.advance(9);
  EXPECT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_TRUE(daemon.forwarded.empty());
  clock.advance(1);
  ASSERT_TRUE(waitFor([&] { return daemon.forwarded.size() == 4 && daemon.inFlight == 0 && cache->appDescriptors().size() == 16; }));

  // The newer device is asked for its 17 apps in chunks of 8, 8 and 1, the
  // older one only for the app no other device has; one chunk at a time.
  std::vector<std::size_t> newerChunks;
  std::size_t olderChunks = 0;
  for (std::size_t i = 0; i < daemon.forwarded.size(); ++i) {
    if (daemon.forwarded[i] == devices[0]->identifier()) {
      newerChunks.push_back(daemon.forwardedFetches[i].size());
    } else {
      ++olderChunks;
      EXPECT_EQ(daemon.forwardedFetches[i], std::vector<std::string>{"../x"});
    }
  }
  EXPECT_EQ(newerChunks, (std::vector<std::size_t>{8, 8, 1}));
  EXPECT_EQ(olderChunks, 1u);
  EXPECT_EQ(daemon.maximumInFlight, 1);

  // 15 of the newer device's apps and the older one's; the two it cannot
  // describe failed with code 109.
  auto notes = cache->applicationWithDescriptor(
      MXKApplicationDescriptor::descriptorWithBundleIdentifierPlatform("org.example.app101", 1));
  ASSERT_NE(notes, nullptr);
  EXPECT_EQ(notes->version()->majorVersion(), 2);
  EXPECT_NE(notes->icon(), nullptr);
  std::size_t missing = 0;
  for (const auto& record : log.records())
    if (record.message.find("Failed to stream application with descriptor 1-org.example.app10") != std::string::npos ||
        record.message.find("Failed to stream application with descriptor 1-org.example.app11") != std::string::npos) {
      ++missing;
      EXPECT_NE(record.message.find("109"), std::string::npos) << record.message;
    }
  EXPECT_EQ(missing, 2u);

  // Two callers for an app the device cannot describe share one request,
  // and both are answered.
  const auto before = daemon.forwarded.size();
  auto descriptor = MXKApplicationDescriptor::descriptorWithBundleIdentifierPlatform("org.example.app105", 1);
  auto source = MXKApplicationSource::initWithClassMember(*members[0]);
  auto first = std::make_shared<MXKFetchApplicationOperation>(descriptor, daemon.proxy, source, cache);
  auto second = std::make_shared<MXKFetchApplicationOperation>(descriptor, daemon.proxy, source, cache);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(first);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(second);
  ASSERT_TRUE(waitFor([&] { return first->isFinished() && second->isFinished(); }));
  EXPECT_EQ(daemon.forwarded.size(), before + 1);
  ASSERT_NE(first->error(), nullptr);
  ASSERT_NE(second->error(), nullptr);
  EXPECT_EQ(second->error()->code(), MXKErrorCodeNoDataForItem);

  // After a restart the records come from disk; the hostile identifier's
  // record lies inside the cache folder like every other.
  auto restarted = makeCache();
  EXPECT_EQ(restarted->allApplications().size(), 16u);
  EXPECT_NE(restarted->applicationWithDescriptor(MXKApplicationDescriptor::descriptorWithBundleIdentifierPlatform("../x", 1)),
            nullptr);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home.path()))
    if (entry.is_regular_file() && entry.path().string().find("/InstalledApplications/") != std::string::npos) {
      EXPECT_EQ(entry.path().parent_path(), std::filesystem::path(cacheFolder()));
    }
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(home.path()) / "x"));
}
