/*
 * Checks that the typed reads of MXKPreferences follow what lies in the defaults store. SetUp
 * installs the test primitives before each test; a test then writes raw values with set() and
 * reads them back through the service found on the whiteboard. Some reads also depend on the build
 * variant, which the tests switch through the same primitives object. The last test goes one step
 * further and checks that the static switches of MXKVSMCourseCatalogController follow those
 * preferences.
 */
#include "MentorixKit/protocol/MXKPreferences.h"

#include <gtest/gtest.h>

#include "MentorixKit/catalog/MXKVSMCourseCatalogController.h"
#include "MentorixKit/core/setup/MXKWhiteboard.h"
#include "MentorixKit/protocol/tests/MXKDaemonTestPrimitives.h"

namespace {

// Keeps hold of the installed primitives so that a test can change the store and the build variant
// underneath a service it has already fetched.
class MXKPreferencesTest : public ::testing::Test {
 protected:
  void SetUp() override { primitives = MXKTestPrimitives::install(); }
  // Looks the service up at each call and dereferences it unchecked, so the primitives must be
  // installed first.
  MXKPreferences& preferences() { return *MXK::WB()->service<MXKPreferences>(); }
  // Takes the key first, the reverse of setObjectForKey. The PFValue parameter lets a test pass a
  // number, a string or a bool directly, and an empty PFValue() removes the key.
  void set(const char* key, PFValue value) { primitives->defaults->setObjectForKey(value, key); }

  std::shared_ptr<MXKTestPrimitives> primitives;
};

TEST_F(MXKPreferencesTest, FreshStoreReadsTheRegisteredDefaults) {
  auto& p = preferences();
  EXPECT_TRUE(p.agendasEnabled());
  EXPECT_EQ(p.eventLogFetcherWakeInterval(), 60.0);
  EXPECT_EQ(p.eventLogFetcherWakeDuration(), 30.0);
  EXPECT_EQ(p.clientConnectionTimeout(), 60.0);
  EXPECT_EQ(p.disconnectedClientTimeout(), 15.0);
  EXPECT_EQ(p.clientLogInTimeout(), 60.0);
  EXPECT_EQ(p.clientLogOutTimeout(), 15.0);
  EXPECT_EQ(p.applicationIdleTimeout(), 120.0);
  EXPECT_EQ(p.maximumConcurrentConnections(), 250);
  EXPECT_EQ(p.socketAdaptiveWriteTimeout(), 6);
  EXPECT_TRUE(p.socketKeepAliveEnabled());
  EXPECT_EQ(p.socketKeepAliveDelay(), 10);
  EXPECT_EQ(p.socketKeepAliveInterval(), 5);
  EXPECT_EQ(p.socketKeepAliveCount(), 5);
  // Fourteen reads are checked above, so a newly registered default fails here until a check for
  // it is added.
  EXPECT_EQ(MXKPreferences::registeredDefaults().size(), 14u);

  // With nothing stored, these reads fall back to false, zero or no value.
  EXPECT_FALSE(p.preferLocalAgendas());
  EXPECT_FALSE(p.treatAsExternalBuild());
  EXPECT_EQ(p.deviceConnectionManagerLogLevel(), 0u);
  EXPECT_FALSE(p.orderedCourseIdentifiers().has_value());
}

TEST_F(MXKPreferencesTest, TypedReadsTakeOnlyValuesOfTheirKind) {
  auto& p = preferences();
  set("MaxConcurrentConnections", 10);
  EXPECT_EQ(p.maximumConcurrentConnections(), 10);
  set("MaxConcurrentConnections", "10");
  // Digits in a string are not parsed. The stored "10" still hides the registered default, so the
  // read gives 0 and not 250.
  EXPECT_EQ(p.maximumConcurrentConnections(), 0);

  set("MXKAgendasEnabled", "YES");
  // The registered default is true, so false shows that the string "YES" is neither understood nor
  // skipped in favour of the default.
  EXPECT_FALSE(p.agendasEnabled());
  set("ApplicationIdleTimeout", 30);
  // An integer is accepted where a floating-point number is read.
  EXPECT_EQ(p.applicationIdleTimeout(), 30.0);
  set("MXKDeviceConnectionManagerLogLevel", true);
  // A bool counts as a number here: true reads as 1.
  EXPECT_EQ(p.deviceConnectionManagerLogLevel(), 1u);

  // A change counts at the next read; removing the value brings the default back.
  set("ApplicationIdleTimeout", PFValue());
  EXPECT_EQ(p.applicationIdleTimeout(), 120.0);

  set("SomeString", 5);
  EXPECT_FALSE(p.stringForKey("SomeString").has_value());
  set("SomeList", "x");
  EXPECT_FALSE(p.arrayForKey("SomeList").has_value());
}

TEST_F(MXKPreferencesTest, OrderedCourseIdentifiersMustAllBeStrings) {
  auto& p = preferences();
  p.setOrderedCourseIdentifiers({"b", "a"});
  // The list comes back in the order given, "b" before "a", and is not sorted.
  EXPECT_EQ(p.orderedCourseIdentifiers(), (std::vector<std::string>{"b", "a"}));
  set("LSOrderedCourseIdentifiersUserDefaultsKey", PFValue::array({"a", 3}));
  // One element of another kind spoils the whole list; it is not cut down to {"a"}.
  EXPECT_FALSE(p.orderedCourseIdentifiers().has_value());
  p.setOrderedCourseIdentifiers({});
  // A stored empty list is a value, unlike the missing key of a fresh store, which reads as no
  // value.
  EXPECT_EQ(p.orderedCourseIdentifiers(), std::vector<std::string>{});
}

TEST_F(MXKPreferencesTest, InternalSwitchesNeedAnInternalBuild) {
  // Every switch is on in the store before the loop starts, so the cases vary only the build.
  auto& p = preferences();
  set("ExpireAllCourses", true);
  set("ExpireAllStudents", true);
  set("MXKSpinVSMUpdatesForever", true);
  set("MXKDisableVSMClasses", true);
  set("CERTIFICATE", "expire");

  // An internal build turns the switches on, and treating it as external turns them off again.
  struct Case {
    bool internal;
    bool treatAsExternal;
    bool expectOn;
  } cases[] = {{false, false, false}, {true, false, true}, {true, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "internal " << c.internal << " external " << c.treatAsExternal);
    primitives->variant->internal = c.internal;
    set("LessonaryTreatAsExternalBuild", c.treatAsExternal);
    EXPECT_EQ(p.isInternal(), c.expectOn);
    EXPECT_EQ(p.expireAllCourses(), c.expectOn);
    EXPECT_EQ(p.expireAllStudents(), c.expectOn);
    EXPECT_EQ(p.spinVSMUpdatesForever(), c.expectOn);
    EXPECT_EQ(p.disableVSMClasses(), c.expectOn);
    EXPECT_EQ(p.expireMentorixIdentity(), c.expectOn);
    // The stored strategy is "expire", so staging stays off even in the case where the build
    // counts as internal.
    EXPECT_FALSE(p.forceStageMentorixIdentity());
  }
  // The variant records which subsystem it was asked about, and that has to be the library's own
  // bundle.
  EXPECT_EQ(primitives->variant->askedSubsystem, MXKLibraryBundleIdentifier);
}

TEST_F(MXKPreferencesTest, ExpirationStrategyMatchesItsWordIgnoringCase) {
  auto& p = preferences();
  primitives->variant->internal = true;
  // The whole word must match: a trailing blank in "stage " or the longer "expired" selects
  // nothing, nor does a number. The empty PFValue() stands for a missing key.
  struct Case {
    PFValue strategy;
    bool expire;
    bool stage;
  } cases[] = {{PFValue(), false, false},   {"STAGE", false, true}, {"Expire", true, false},
               {"stage ", false, false},    {1, false, false},      {"expired", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.strategy.description());
    set("CERTIFICATE", c.strategy);
    EXPECT_EQ(p.expireMentorixIdentity(), c.expire);
    EXPECT_EQ(p.forceStageMentorixIdentity(), c.stage);
  }
}

TEST_F(MXKPreferencesTest, SampleSwitchesStayOffWithoutSampleData) {
  auto& p = preferences();
  // Each dependent switch is stored as true while the one for sample data itself is left unset, so
  // a false below can only come from that dependency.
  for (const char* key : {"MXKLessonaryShouldShowSamplePrimoraConfiguration",
                          "MXKLessonaryShouldShowDeskonAppsInSampleConfiguration",
                          "MXKLessonaryShouldShowAppLockInSampleConfiguration",
                          "MXKLessonaryShouldHideUserPhotosInSampleConfiguration",
                          "MXKLessonaryShouldShowAllSmartGroupsInSampleConfiguration",
                          "MXKLessonaryShouldShowBooksInSampleConfiguration"})
    set(key, true);
  EXPECT_FALSE(p.useSampleData());
  EXPECT_FALSE(p.useSamplePrimoraData());
  EXPECT_FALSE(p.showDeskonAppsInSampleData());
  EXPECT_FALSE(p.showAppLockInSampleData());
  EXPECT_FALSE(p.hideUserPhotosInSampleData());
  EXPECT_FALSE(p.showAllSmartGroupsInSampleData());
  EXPECT_FALSE(p.showBooksInSampleData());
}

}  // namespace

namespace {

TEST_F(MXKPreferencesTest, DirectorySwitchesOfTheSchoolDirectoryCatalogFollowThePreferences) {
  // Both preferences need an internal build; without this line the values stored below would still
  // read as false.
  primitives->variant->internal = true;
  EXPECT_FALSE(MXKVSMCourseCatalogController::shouldSpinForever());
  EXPECT_FALSE(MXKVSMCourseCatalogController::shouldDisableVSMClasses());
  EXPECT_NE(MXKVSMCourseCatalogController::make(), nullptr);

  set("MXKSpinVSMUpdatesForever", PFValue(true));
  set("MXKDisableVSMClasses", PFValue(true));
  EXPECT_TRUE(MXKVSMCourseCatalogController::shouldSpinForever());
  EXPECT_EQ(MXKVSMCourseCatalogController::make(), nullptr) << "no directory catalog when switched off";
  // A test's override of the spin switch wins over the preference.
  MXKVSMCourseCatalogController::setSpinForeverForTesting(false);
  EXPECT_FALSE(MXKVSMCourseCatalogController::shouldSpinForever());
  // The override is static and would outlive this test. It also has to go before the next checks,
  // or its false would answer in place of the library that is not set up.
  MXKVSMCourseCatalogController::setSpinForeverForTesting(std::nullopt);

  // Without the library set up both are off, and reading them is no fault.
  MXK::setUpWithPrimitives(nullptr);
  EXPECT_FALSE(MXKVSMCourseCatalogController::shouldSpinForever());
  EXPECT_FALSE(MXKVSMCourseCatalogController::shouldDisableVSMClasses());
  // Puts working primitives back, so that the library is not left without any after this test.
  primitives = MXKTestPrimitives::install();
}

}  // namespace
