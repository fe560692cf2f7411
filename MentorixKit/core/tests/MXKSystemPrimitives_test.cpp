/*
 * Checks the concrete primitives against the process state they wrap: environment variables, user
 * defaults and the notification center, followed by the current platform lookup and the string
 * helpers. That state is shared by the whole test binary, so the tests unset the variables they
 * set and empty the notification center before counting deliveries. A primitive is built directly
 * in a test, used, and then compared with what the underlying store, environment or center holds.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/tests/MXKPlatformFlagsPrimitives.h"
#include "MentorixKit/core/primitives/MXKConcreteOSVariantPrimitives.h"
#include "MentorixKit/core/primitives/MXKConcretePlatformPrimitives.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/primitives/MXKConcreteProcessPrimitives.h"
#include "MentorixKit/core/primitives/MXKConcreteUserDefaultsPrimitives.h"
#include "MentorixKit/core/primitives/MXKConcreteUserNotificationPrimitives.h"
#include "MentorixKit/core/values/MXKDevicePlatform.h"
#include "MentorixKit/core/setup/MXKLocalizedStrings.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFUserDefaults.h"
#include "platform/foundation/PFUserNotificationCenter.h"
#include "platform/foundation/testing/PFTestSupport.h"

namespace {

TEST(ConcretePrimitives, DaemonPlatformAnswers) {
  MXKConcretePrimitives primitives;
  auto platform = primitives.platform();
  EXPECT_TRUE(platform->isDeskonKestrix());
  EXPECT_FALSE(platform->isTabrixSimulator());
  EXPECT_TRUE(platform->isVarnix());
  EXPECT_FALSE(platform->isTabrix());
  EXPECT_FALSE(platform->isTabrixSDKProcess());
}

TEST(ConcretePrimitives, PrivateUserDefaultsStoreIsTheOnlyOneTouched) {
  PFTestHome home;
  auto privateStore = std::make_shared<PFUserDefaults>("private-suite");
  // The test keeps its own pointer to the store, so it can read past the primitive and see where a
  // write landed.
  MXKConcreteUserDefaultsPrimitives defaults(privateStore);
  defaults.registerDefaults({{"Limit", 250}});
  EXPECT_EQ(defaults.objectForKey("Limit"), PFValue(250));
  defaults.setObjectForKey(10, "Limit");
  EXPECT_EQ(privateStore->objectForKey("Limit"), PFValue(10));
  EXPECT_TRUE(PFUserDefaults::standardUserDefaults()->objectForKey("Limit").isNull());
  // Storing a null value removes the 10, and the lookup falls back to the registered default of
  // 250.
  defaults.setObjectForKey(PFValue(), "Limit");
  EXPECT_EQ(defaults.objectForKey("Limit"), PFValue(250));
}

TEST(ConcretePrimitives, ProcessEnvironmentIsReadOnEveryCall) {
  MXKConcreteProcessPrimitives process;
  ::setenv("MXK_TEST_VARIABLE", "a=b", 1);
  // The value contains an equals sign itself. The entry reads MXK_TEST_VARIABLE=a=b, so it has to
  // be split at the first sign to give a=b.
  EXPECT_EQ(process.environment()["MXK_TEST_VARIABLE"], "a=b");
  ::unsetenv("MXK_TEST_VARIABLE");
  // The same object must now miss the variable, which a copy of the environment taken at
  // construction or at the first call would not.
  EXPECT_FALSE(process.environment().count("MXK_TEST_VARIABLE"));
}

TEST(ConcretePrimitives, InternalBuildSetting) {
  MXKConcreteOSVariantPrimitives variant;
  struct Case {
    const char* setting;
    bool internal;
  };
  // An entry has to match the whole name: the one ending in X contains the subsystem name but does
  // not count. The list is split at commas and the space after a comma is dropped, while a star
  // covers the subsystem without naming it.
  for (Case c : {Case{nullptr, false}, Case{"", false}, Case{"*", true}, Case{"other, com.vorel.MentorixKit", true},
                 Case{"com.vorel.MentorixKitX", false}}) {
    // setenv needs a real string, so a null setting stands for removing the variable.
    c.setting ? ::setenv("LESSONARY_INTERNAL_SUBSYSTEMS", c.setting, 1) : ::unsetenv("LESSONARY_INTERNAL_SUBSYSTEMS");
    EXPECT_EQ(variant.isSubsystemInternal("com.vorel.MentorixKit"), c.internal) << (c.setting ? c.setting : "unset");
  }
  ::unsetenv("LESSONARY_INTERNAL_SUBSYSTEMS");
}

TEST(ConcretePrimitives, EachPostedNotificationIsItsOwnDelivery) {
  auto& center = PFUserNotificationCenter::current();
  // The center is shared by the process, and a leftover delivery would break the count of two
  // below.
  center.removeAllDeliveredNotifications();
  MXKConcreteUserNotificationPrimitives notifications;
  PFLogCapture log;
  notifications.postUserNotificationWithTitleBodyCategoryUserInfo("Hand raised", "Ana", "help", PFValue());
  // The arguments repeat exactly, so the two deliveries can differ in nothing but the identifier
  // made for each post.
  notifications.postUserNotificationWithTitleBodyCategoryUserInfo("Hand raised", "Ana", "help", PFValue());
  auto delivered = center.deliveredNotifications();
  // Stops the test here on a wrong count, before the vector is indexed.
  ASSERT_EQ(delivered.size(), 2u);
  EXPECT_NE(delivered[0].identifier, delivered[1].identifier);
  EXPECT_EQ(delivered[0].content.sound, "default");
  EXPECT_EQ(delivered[0].content.categoryIdentifier, "help");
  EXPECT_TRUE(log.contains("Delivered user notification"));
  // The log may say that a delivery happened, but the body text must stay out of it.
  EXPECT_FALSE(log.contains("Ana"));
  notifications.removeAllDeliveredNotifications();
  EXPECT_TRUE(center.deliveredNotifications().empty());
}


TEST(DevicePlatform, CurrentPlatformAndNames) {
  auto flags = installFlags();
  // With both flags set the Tabrix answer wins, giving 1. Varnix, 2, is reached once the Tabrix
  // flag is cleared.
  flags->tabrix = flags->varnix = true;
  EXPECT_EQ(MXKCurrentPlatform(), 1);
  flags->tabrix = false;
  EXPECT_EQ(MXKCurrentPlatform(), 2);

  // Values just outside 0 to 4, here 5 and -1, must get the invalid name and not read past a
  // table.
  const std::pair<long, const char*> names[] = {{0, "Unknown"},  {1, "Tabrix"},  {2, "Varnix"},
                                                {3, "Screenix"}, {4, "Wristix"}, {5, "InvalidLSKDevicePlatform"},
                                                {-1, "InvalidLSKDevicePlatform"}};
  for (auto [value, name] : names)
    EXPECT_EQ(MXK_NSStringFromLSKDevicePlatform(static_cast<LSKDevicePlatform>(value)), name);
}

TEST(LocalizedStrings, StudentCountAndBridgedStrings) {
  EXPECT_EQ(MXKStringFromStudentCount(1), "1 student");
  EXPECT_EQ(MXKStringFromStudentCount(3), "3 students");
  EXPECT_EQ(MXKBridgedLocalizedString("Your Deskon is not connected to the Internet."),
            "Your Deskon is not connected to the Internet.");
  // A key without an entry comes back unchanged, so a caller still has text to show.
  EXPECT_EQ(MXKBridgedLocalizedString("No such key here"), "No such key here");
}

TEST(LocalizedStringsDeathTest, BadLocalizedStringStops) {
  // The call ends the process, so it runs in a child, and the offending string must appear in the
  // child's error output.
  EXPECT_DEATH(__MXKBadLocalizedString("Lock %@"), "Lock %@");
}

}  // namespace
