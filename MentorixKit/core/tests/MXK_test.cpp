/*
 * Covers the bundle of primitives and the global setup that installs it. The bundle tests separate
 * three kinds of slot: those filled by a default on request, those that stay null unless injected,
 * and those given in the constructor. The setup tests install a bundle, read it back through
 * MXK::P, and follow the whiteboard that comes with it as a second setup replaces both. Setup has
 * to come before either accessor, and the death tests show that the process stops otherwise.
 */
#include "MentorixKit/core/setup/MXK.h"

#include <gtest/gtest.h>

#include "MentorixKit/core/files/MXKConcreteFileSystemPrimitives.h"
#include "MentorixKit/core/primitives/MXKConcreteOSVariantPrimitives.h"
#include "MentorixKit/core/primitives/MXKConcretePlatformPrimitives.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/primitives/MXKConcreteProcessPrimitives.h"
#include "MentorixKit/core/timers/MXKConcreteTimerPrimitives.h"
#include "MentorixKit/core/primitives/MXKConcreteUserDefaultsPrimitives.h"
#include "MentorixKit/core/primitives/MXKConcreteUserNotificationPrimitives.h"
#include "MentorixKit/core/primitives/MXKDisplayScalePrimitives.h"
#include "MentorixKit/core/primitives/MXKNoOpUIPrimitives.h"
#include "MentorixKit/core/setup/MXKWhiteboard.h"
#include "MentorixKit/core/primitives/MXKWorkspacePrimitives.h"
#include "platform/lessonarykit/transport/LSKKestrixNetworkPowerPrimitives.h"

namespace {

// Fills a slot that has no default, so a non-null answer can come from nowhere but the injected
// object.
class FakeDisplayScale : public MXKDisplayScalePrimitives {
 public:
  long mainDisplayScale() override { return 2; }
};

// Its answers are the reverse of those expected from the default platform, so a mix-up between the
// two shows in any of them.
class FakePlatform : public MXKPlatformPrimitives {
 public:
  bool isVarnix() override { return false; }
  bool isTabrix() override { return true; }
  bool isTabrixSimulator() override { return true; }
  bool isDeskonKestrix() override { return false; }
  bool isTabrixSDKProcess() override { return true; }
};

TEST(MXKConcretePrimitives, PlainInstanceGivesDefaultsAndLeavesInjectOnlySlotsEmpty) {
  MXKConcretePrimitives primitives;
  // The cast gives null for an empty slot as well as for an object of another type, so one check
  // covers both mistakes.
  EXPECT_NE(std::dynamic_pointer_cast<MXKNoOpUIPrimitives>(primitives.UI()), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<MXKConcreteUserDefaultsPrimitives>(primitives.userDefaults()), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<MXKConcreteOSVariantPrimitives>(primitives.OSVariant()), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<MXKConcreteFileSystemPrimitives>(primitives.fileSystem()), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<MXKConcreteProcessPrimitives>(primitives.process()), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<MXKConcreteUserNotificationPrimitives>(primitives.userNotification()), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<MXKConcreteTimerPrimitives>(primitives.mxkTimer()), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<MXKConcretePlatformPrimitives>(primitives.platform()), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<LSKRunLoopTimerPrimitives>(primitives.timer()), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<LSKFileFeatureDataStore>(primitives.featureDataStore()), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<LSKKestrixNetworkPowerPrimitives>(primitives.networkPower()), nullptr);

  // These slots have no default. Code that reads them has to inject an object beforehand or be
  // ready for null.
  EXPECT_EQ(primitives.workspace(), nullptr);
  EXPECT_EQ(primitives.analytics(), nullptr);
  EXPECT_EQ(primitives.networkPermission(), nullptr);
  EXPECT_EQ(primitives.QPF(), nullptr);
  EXPECT_EQ(primitives.vorelIDAuthentication(), nullptr);
  EXPECT_EQ(primitives.displayScale(), nullptr);
}

TEST(MXKConcretePrimitives, DefaultedSlotIsMadeOnceAndKept) {
  MXKConcretePrimitives primitives;
  // Both calls must return the same pointer. A getter that built a new object on each call would
  // lose whatever state its callers had put in the first.
  EXPECT_EQ(primitives.UI(), primitives.UI());
  EXPECT_EQ(primitives.userDefaults(), primitives.userDefaults());
  EXPECT_EQ(primitives.OSVariant(), primitives.OSVariant());
  EXPECT_EQ(primitives.fileSystem(), primitives.fileSystem());
  EXPECT_EQ(primitives.process(), primitives.process());
  EXPECT_EQ(primitives.userNotification(), primitives.userNotification());
  EXPECT_EQ(primitives.mxkTimer(), primitives.mxkTimer());
  EXPECT_EQ(primitives.platform(), primitives.platform());
  EXPECT_EQ(primitives.timer(), primitives.timer());
  EXPECT_EQ(primitives.featureDataStore(), primitives.featureDataStore());
  EXPECT_EQ(primitives.networkPower(), primitives.networkPower());
  // Two bundles never share a default.
  MXKConcretePrimitives other;
  // Both bundles are alive here, so two separate defaults cannot have the same address.
  EXPECT_NE(primitives.platform(), other.platform());
}

TEST(MXKConcretePrimitives, InjectedObjectsAreKeptAsGiven) {
  auto ui = std::make_shared<MXKNoOpUIPrimitives>();
  auto scale = std::make_shared<FakeDisplayScale>();
  auto platform = std::make_shared<FakePlatform>();
  auto files = std::make_shared<MXKConcreteFileSystemPrimitives>();
  // The arguments go by position: the UI is first, the display scale seventh, the file system
  // eighth and the platform eleventh. The nulls between them mark slots left unset.
  MXKConcretePrimitives primitives(ui, nullptr, nullptr, nullptr, nullptr, nullptr, scale, files, nullptr, nullptr,
                                   platform);
  EXPECT_EQ(primitives.UI(), ui);
  EXPECT_EQ(primitives.displayScale(), scale);
  EXPECT_EQ(primitives.fileSystem(), files);
  EXPECT_EQ(primitives.platform(), platform);
  // The default platform would answer false, so this also shows that the call reaches the fake.
  EXPECT_TRUE(primitives.platform()->isTabrix());
  // A slot left empty in the initialiser still gets its default.
  EXPECT_NE(primitives.mxkTimer(), nullptr);
  // Passing null to a slot without a default leaves it null, even when other slots are filled.
  EXPECT_EQ(primitives.workspace(), nullptr);
}

namespace {
// The value tells a kept service from a new one: 7 is written to the first, and a freshly made one
// starts at 0.
struct MXKWhiteboardTestService {
  int value = 0;
};
// An empty second type, enough to show that services are looked up by type.
struct MXKWhiteboardOtherTestService {};
}  // namespace

TEST(MXK, SetUpInstallsPrimitivesAndASecondSetUpReplacesTheWhiteboard) {
  auto first = std::make_shared<MXKConcretePrimitives>();
  // The setup is global to the process and stays in force for later tests in the same run.
  MXK::setUpWithPrimitives(first);
  EXPECT_EQ(MXK::P(), first);
  // Holding the old whiteboard keeps it and its service alive after the second setup. The new
  // objects therefore cannot reuse their addresses, and the pointer comparisons below mean
  // something.
  auto whiteboard = MXK::WB();
  auto service = whiteboard->service<MXKWhiteboardTestService>();
  ASSERT_NE(service, nullptr);
  service->value = 7;
  // One service per type, made once.
  EXPECT_EQ(MXK::WB()->service<MXKWhiteboardTestService>(), service);
  // A different type gets a service of its own, made on first request.
  EXPECT_NE(MXK::WB()->service<MXKWhiteboardOtherTestService>(), nullptr);

  auto second = std::make_shared<MXKConcretePrimitives>();
  MXK::setUpWithPrimitives(second);
  // A second setup is allowed: it swaps the bundle and does not keep the first.
  EXPECT_EQ(MXK::P(), second);
  EXPECT_NE(MXK::WB(), whiteboard);
  EXPECT_NE(MXK::WB()->service<MXKWhiteboardTestService>(), service);
  // Starting from 0 shows that nothing was carried over from the old service, which holds 7.
  EXPECT_EQ(MXK::WB()->service<MXKWhiteboardTestService>()->value, 0);
  // Services of the old whiteboard stay with their owners.
  EXPECT_EQ(whiteboard->service<MXKWhiteboardTestService>(), service);
}

// The death tests re-run the binary for just this test, so nothing was set up.
TEST(MXKDeathTest, PrimitivesBeforeSetUpAreFatal) {
  // The fast style forks the child with the state left by earlier tests, where a setup may already
  // have run and the call would not die.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The expected text is a regular expression, hence the escaped full stops.
  EXPECT_DEATH(MXK::P(),
               "The primitives have not been set up yet\\. You must call setUpWithPrimitives: before accessing the "
               "primitives for the first time\\.");
}

TEST(MXKDeathTest, WhiteboardBeforeSetUpIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The whiteboard has its own check and message, so the failure names the accessor that was
  // called too early.
  EXPECT_DEATH(MXK::WB(),
               "The whiteboard has not been set up yet\\. You must call setUpWithPrimitives: before accessing the "
               "whiteboard for the first time\\.");
}

}  // namespace
