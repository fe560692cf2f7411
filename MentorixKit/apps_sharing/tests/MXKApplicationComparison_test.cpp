// Which record or device is better for an app, and which devices of a class
// are asked for which apps.
#include <gtest/gtest.h>

#include "MentorixKit/apps_sharing/MXKApplicationComparisonContext.h"
#include "MentorixKit/apps_sharing/MXKApplicationInformationProvider.h"
#include "MentorixKit/apps_sharing/tests/MXKApplicationTestSupport.h"

using namespace mxk_apps_test;

namespace {
// Records differ in version, locale and, where given, bundle identifier; name and platform stay
// fixed so that they cannot decide a comparison. A nullopt locale makes a record that names none.
MXKApplicationRef comparisonRecord(const char* version, std::optional<PFLocale> locale,
                                   const char* bundleIdentifier = "org.example.notes") {
  return MXKApplication::initWithShortVersionString(bundleIdentifier, "Notes", std::string(version), nullptr, 1,
                                                    std::move(locale));
}
// A source on the given device that offers notes at the given version, or no app at all when
// version is null.
MXKApplicationSourceRef comparisonSource(const char* device, std::optional<PFLocale> locale, const char* version) {
  MXKApplicationVersionsByBundleIdentifier versions;
  if (version) versions["org.example.notes"] = MXKApplicationVersion::applicationVersionForShortBundleVersion(version);
  return std::make_shared<MXKApplicationSource>(device, std::move(locale), std::move(versions));
}
}  // namespace

// The result is 1 when the first record is better, -1 when the second is, and 0 for a tie. The
// context fixes the app and the reader's locale. A record of another app loses even with version 9
// against 1, and two such records tie. After that the locale decides, and the version counts only
// between records whose locales rank alike, as de and fr do for an en_US reader.
TEST(MXKApplicationComparisonTest, LocaleBeforeVersionForRecords) {
  const MXKApplicationComparisonContext context("org.example.notes", PFLocale("en_US"));
  const PFLocale en("en_US"), de("de_DE"), fr("fr_FR");
  struct Case {
    const char* what;
    MXKApplicationRef first;
    MXKApplicationRef second;
    int expected;
  };
  const Case cases[] = {
      {"the reader's locale wins over a higher version", comparisonRecord("1.0", en), comparisonRecord("2.0", de), 1},
      {"no locale beats a foreign one", comparisonRecord("1.0", std::nullopt), comparisonRecord("2.0", de), 1},
      {"two foreign locales: by version", comparisonRecord("1.0", de), comparisonRecord("2.0", fr), -1},
      {"same locale, 1.10 above 1.9", comparisonRecord("1.10", en), comparisonRecord("1.9", en), 1},
      {"1.2 and 1.2.0 are the same", comparisonRecord("1.2", en), comparisonRecord("1.2.0", en), 0},
      {"only the second is the app", comparisonRecord("9", en, "org.example.other"), comparisonRecord("1", en), -1},
      {"neither is the app", comparisonRecord("9", en, "a"), comparisonRecord("1", en, "b"), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(context.compareApplicationToApplication(*c.first, *c.second), c.expected);
  }
  // The one-call form follows the same order: 1.0 in the reader's locale beats 2.0 in a foreign
  // one. Against no record at all a record answers false, unlike the degenerate source in the next
  // test, which answers true.
  EXPECT_TRUE(comparisonRecord("1.0", en)->isPreferredOverApplicationInLocale(comparisonRecord("2.0", de), en));
  EXPECT_FALSE(comparisonRecord("1.0", en)->isPreferredOverApplicationInLocale(nullptr, en));
}

TEST(MXKApplicationComparisonTest, ASourceMustOfferBetterThanTheRecordHeld) {
  const std::optional<PFLocale> en = PFLocale("en_US");
  // Better means strictly better: with the locales equal, 3.1 replaces a held 3.0, but an equal
  // 3.0 does not, so a device is not asked again for what is already held.
  EXPECT_TRUE(comparisonSource("d1", en, "3.1")->isPreferredOverApplicationInLocale(comparisonRecord("3.0", en), en));
  EXPECT_FALSE(comparisonSource("d1", en, "3.0")->isPreferredOverApplicationInLocale(comparisonRecord("3.0", en), en));
  // A degenerate source never replaces a record, but fills in a missing one.
  auto degenerate = MXKApplicationSource::degenerateSourceWithDeviceIdentifier("d2");
  EXPECT_TRUE(degenerate->isDegenerate());
  EXPECT_FALSE(degenerate->isPreferredOverApplicationInLocale(comparisonRecord("0.1", en), en));
  EXPECT_TRUE(degenerate->isPreferredOverApplicationInLocale(nullptr, en));
  // A copy is an ordinary source of the same device, not equal to the original.
  auto copy = degenerate->copy();
  EXPECT_FALSE(copy->isDegenerate());
  EXPECT_FALSE(copy->isEqual(*degenerate));
  // The two copies come from separately made sources, so ordinary sources are equal by what they
  // hold and not by being the same object.
  EXPECT_TRUE(copy->isEqual(*MXKApplicationSource::degenerateSourceWithDeviceIdentifier("d2")->copy()));
}

TEST(MXKApplicationComparisonTest, TheBestOnlineDevicesAreAskedForEachApp) {
  PFScopedLocale locale("en_US");
  // Members are on platform 1 unless changed afterwards. They differ in their version of notes,
  // while maps is 1.0 on each of them, so notes has a clear winner and maps a tie.
  auto member = [](const char* device, const char* version, bool online = true) {
    auto m = std::make_shared<FakeMember>();
    m->device = device;
    m->online = online;
    m->versions = versionsOf({{"org.example.notes", version}, {"org.example.maps", "1.0"}});
    return m;
  };
  auto a = member("device-a", "2.0");
  auto b = member("device-b", "2.0");
  auto newer = member("device-c", "3.0");
  // At 9.0 this device would win notes if offline members were considered.
  auto offline = member("device-d", "9.0", false);
  auto desktop = member("device-e", "1.0");
  // Replacing the versions also takes maps away, so platform 2 adds one descriptor, for notes, and
  // not two.
  desktop->devicePlatform = 2;
  desktop->versions = versionsOf({{"org.example.notes", "1.0"}});

  MXKApplicationInformationProvider provider({a, b, newer, offline, desktop});
  const auto& classes = provider.applicationSourceEquivalenceClassesByDescriptor();
  ASSERT_EQ(classes.size(), 3u);  // notes and maps on tablets, notes on desktops
  const auto notes = classes.at(MXKApplicationDescriptor::descriptorWithBundleIdentifierPlatform("org.example.notes", 1));
  // The classes run from worst to best: index 0 holds the two devices at 2.0, index 1 the one at
  // 3.0. Code that wants the best sources takes the last class.
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].size(), 2u);  // a and b alike, below c
  ASSERT_EQ(notes[1].size(), 1u);
  EXPECT_EQ((*notes[1].begin())->deviceIdentifier(), "device-c");

  std::set<std::string> mapsSources;
  // The choice among equally good devices may differ from call to call, so it is repeated until
  // each has had ample chance to appear. If the three picks were even and independent, the chance
  // that 64 rounds miss one of them would be about 3 * (2/3)^64, or 2 in 10^11.
  for (int round = 0; round < 64; ++round) {
    for (const auto& [source, descriptors] : provider.descriptorsBySource()) {
      for (const auto& descriptor : descriptors) {
        if (descriptor->bundleIdentifier() == "org.example.notes" && descriptor->platform() == 1) {
          EXPECT_EQ(source->deviceIdentifier(), "device-c");
        }
        // Version 1.0 is the lowest notes on offer, yet it is chosen here because versions are
        // compared within a platform; the tablets' 3.0 does not compete.
        if (descriptor->bundleIdentifier() == "org.example.notes" && descriptor->platform() == 2) {
          EXPECT_EQ(source->deviceIdentifier(), "device-e");
        }
        if (descriptor->bundleIdentifier() == "org.example.maps") mapsSources.insert(source->deviceIdentifier());
      }
    }
  }
  // Equally good devices share the requests; the offline one is never asked.
  EXPECT_EQ(mapsSources, (std::set<std::string>{"device-a", "device-b", "device-c"}));
}
