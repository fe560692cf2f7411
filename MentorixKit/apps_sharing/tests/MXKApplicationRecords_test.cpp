// Application records: descriptors and their string form, record equality,
// icon sizing per platform, archiving, the pseudo records.
#include <gtest/gtest.h>

#include "MentorixKit/apps_sharing/MXKApplication.h"
#include "MentorixKit/apps_sharing/MXKApplicationDescriptor.h"
#include "MentorixKit/apps_sharing/MXKApplicationIcons.h"
#include "MentorixKit/apps_sharing/tests/MXKApplicationTestSupport.h"
#include "MentorixKit/core/graphics/MXKCGImageUtilities.h"
#include "MentorixKit/testing/MXKTestImages.h"
#include "platform/kestrix/KXTKeyedArchiverAdditions.h"

using namespace mxk_apps_test;

// The string is the platform number, a hyphen and the identifier, and it is split at the first
// hyphen. So 2-a.b-c gives platform 2 and a.b-c. Text before the hyphen that does not start with a
// digit, such as x1, gives platform 0 and is no error, and an empty identifier is accepted.
// Without a hyphen there is no descriptor.
TEST(MXKApplicationDescriptorTest, StringFormAndItsParse) {
  EXPECT_EQ(MXKApplicationDescriptor("com.vorel.lessonary", 1).stringValue(), "1-com.vorel.lessonary");
  struct Case {
    const char* text;
    bool parses;
    std::uint64_t platform;
    const char* bundleIdentifier;
  };
  const Case cases[] = {
      {"2-a.b-c", true, 2, "a.b-c"},        // further hyphens belong to the identifier
      {"-org.example.x", true, 0, "org.example.x"},  // no digits: platform 0
      {"1-", true, 1, ""},
      {"x1-org.example", true, 0, "org.example"},
      {"com.example.nohyphen", false, 0, ""},
      {"", false, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto descriptor = MXKApplicationDescriptor::descriptorFromString(c.text);
    // A wrong null stops the test here, before the checks below could dereference it.
    ASSERT_EQ(descriptor != nullptr, c.parses);
    if (!descriptor) continue;
    EXPECT_EQ(descriptor->platform(), c.platform);
    EXPECT_EQ(descriptor->bundleIdentifier(), c.bundleIdentifier);
  }
}

TEST(MXKApplicationDescriptorTest, EqualityOrderExclusionAndArchive) {
  MXKApplicationDescriptor mobileTeacher("com.vorel.lessonary", 1);
  MXKApplicationDescriptor desktopSame("com.vorel.lessonary", 2);
  // Exclusion depends on the pair of identifier and platform: com.vorel.lessonary is excluded on
  // platform 1 but not on 2, where com.vorel.varnix.lessonary is.
  EXPECT_TRUE(mobileTeacher.isExcluded());
  EXPECT_FALSE(desktopSame.isExcluded());
  EXPECT_TRUE(MXKApplicationDescriptor("com.vorel.varnix.lessonary", 2).isExcluded());
  EXPECT_FALSE(mobileTeacher.isEqual(desktopSame));
  EXPECT_TRUE(mobileTeacher.isEqual(MXKApplicationDescriptor("com.vorel.lessonary", 1)));
  // Equal descriptors must hash alike, or a hashed container would keep two entries for one app.
  EXPECT_EQ(mobileTeacher.hash(), MXKApplicationDescriptor("com.vorel.lessonary", 1).hash());
  // Platform first, then the plain order of the identifiers.
  EXPECT_LT(MXKApplicationDescriptor("z", 1).compare(MXKApplicationDescriptor("a", 2)), 0);
  // Uppercase B (0x42) comes before lowercase a (0x61) in character order; an order that ignored
  // case would put them the other way round.
  EXPECT_LT(MXKApplicationDescriptor("B", 1).compare(MXKApplicationDescriptor("a", 1)), 0);
  // A descriptor made without arguments carries a placeholder identifier and not an empty string.
  EXPECT_EQ(MXKApplicationDescriptor().bundleIdentifier(), "MXKApplicationDescriptor.invalid");

  // The identifier holds a hyphen, the separator of the string form, to show that the archive
  // brings it back whole.
  auto data = kxt_archivedDataWithRootObject(PFValue(MXKApplicationDescriptor::descriptorWithBundleIdentifierPlatform("a-b", 2)));
  ASSERT_TRUE(data);
  auto decoded = kxt_unarchiveObjectOfClass<MXKApplicationDescriptor>(*data);
  ASSERT_NE(decoded, nullptr);
  EXPECT_TRUE(decoded->isEqual(MXKApplicationDescriptor("a-b", 2)));
}

// The two records differ in version, locale and icons and are still equal, with equal hashes. A
// different name (Notizen) or platform (2) makes them unequal. Code that must notice a newer
// version has to compare versions itself, since equality will not show it.
TEST(MXKApplicationTest, EqualityIgnoresVersionLocaleAndIcons) {
  auto a = MXKApplication::initWithShortVersionString("org.example.notes", "Notes", "1.0", nullptr, 1, PFLocale("en_US"));
  auto b = MXKApplication::initWithIconDataBadgeIconData("org.example.notes", "Notes", "2.0", iconPNG(), std::nullopt, 1,
                                                         PFLocale("de_DE"));
  EXPECT_TRUE(a->isEqual(*b));
  EXPECT_EQ(a->hash(), b->hash());
  EXPECT_FALSE(a->isEqual(*MXKApplication::initWithShortVersionString("org.example.notes", "Notizen", "1.0", nullptr, 1,
                                                                      std::nullopt)));
  EXPECT_FALSE(a->isEqual(*MXKApplication::initWithShortVersionString("org.example.notes", "Notes", "1.0", nullptr, 2,
                                                                      std::nullopt)));
  // A record made without a version reports the unknown version, so readers need no separate case
  // for a missing one.
  EXPECT_EQ(MXKApplication::initWithShortVersionString("x", "X", std::nullopt, nullptr, 1, std::nullopt)->version(),
            MXKApplicationVersion::unknownApplicationVersion());
  // No argument says that this is a web clip; the record has to tell from what it was given, here
  // an identifier beginning with com.vorel.webapp.
  EXPECT_TRUE(MXKApplication::initWithShortVersionString("com.vorel.webapp.123", "Clip", std::nullopt, nullptr, 1,
                                                         std::nullopt)
                  ->isWebClip());
  // Replacing the identifier gives a record that keeps the icons and the locale of the one it was
  // made from.
  auto renamed = b->applicationByReplacingBundleIdentifierWithBundleIdentifier("org.example.other");
  EXPECT_EQ(renamed->bundleIdentifier(), "org.example.other");
  EXPECT_EQ(renamed->icons(), b->icons());
  EXPECT_EQ(renamed->locale(), b->locale());
}

// The source icon is 16 pixels square and there is no badge data, so both sizes are scaled from
// that one picture. At scale 1 a point is a pixel: platform 1 gives an icon of 78 and a badge of
// 29, platform 2 gives 96 and 36.
TEST(MXKApplicationTest, IconsAreSizedForTheirPlatform) {
  setUpLibrary();
  struct Case {
    std::uint64_t platform;
    double iconSide;
    double badgeSide;
    bool border;
  };
  for (const Case& c : {Case{1, 78, 29, true}, Case{2, 96, 36, false}}) {
    SCOPED_TRACE(c.platform);
    auto application = MXKApplication::initWithIconDataBadgeIconData("org.example.paint", "Paint", "1", iconPNG(),
                                                                     std::nullopt, c.platform, std::nullopt);
    application->populateSizedIcons();
    ASSERT_NE(application->icon(), nullptr);
    ASSERT_NE(application->badgeIcon(), nullptr);
    EXPECT_EQ(MXKCGImageUtilities::pointSizeOfCGImage(application->icon(), 1).width, c.iconSide);
    EXPECT_EQ(MXKCGImageUtilities::pointSizeOfCGImage(application->badgeIcon(), 1).height, c.badgeSide);
    EXPECT_EQ(application->iconRequiresBorder(), c.border);
  }
}

// An icon's bytes come from a student's device and are decoded where the
// record is made: past an icon's size (or a bomb) there is no icon, at once.
TEST(MXKApplicationTest, IconsPastThePixelBoundAreNeverDecoded) {
  setUpLibrary();
  // Taken from the class so that the cases follow the bound if it changes. The bound is on each
  // side and not on the area: kSide x kSide is kept, while kSide + 1 by 16, far fewer pixels, is
  // refused.
  constexpr std::size_t kSide = MXKApplicationIcons::kMaximumIconPixelSide;
  // The refused cases fall into two groups. Most declare sides past the bound and can be refused
  // from the header. The last two declare small pictures, 16 x 16 and 64 x 64, but carry far more
  // data than those need, so a check of the sides alone would let them through.
  struct Case {
    const char* what;
    PFData icon;
    bool kept;
  } cases[] = {
      {"an icon", mxk_testPNGOfSize(180, 180), true},
      {"an icon of the largest themed size", mxk_testPNGOfSize(kSide, kSide), true},
      {"a JPEG icon", mxk_testJPEGOfSize(120, 120), true},
      {"an icon one pixel wider than an icon's bound", mxk_testPNGOfSize(kSide + 1, 16), false},
      {"an icon wider than the picture bound", mxk_testPNGOfSize(8193, 1), false},
      {"an icon claiming 65000 x 65000", mxk_testJPEGClaimingSize(65000, 65000), false},
      {"a PNG at the picture bound, 64 MB of rows to inflate", mxk_testPNGOfSize(4096, 4096), false},
      {"a JPEG at the picture bound", mxk_testJPEGOfSize(4096, 4096), false},
      {"a PNG inflating past its rows", mxk_testPNGInflatingPastItsRows(16, 16, 16u << 20), false},
      {"a progressive JPEG repeating a scan", mxk_testProgressiveJPEGRepeatingItsLastScan(64, 64, 200), false},
  };
  for (const auto& c : cases) {
    auto application = MXKApplication::initWithIconDataBadgeIconData("org.example.paint", "Paint", "1", c.icon,
                                                                     std::nullopt, 1, std::nullopt);
    application->populateSizedIcons();
    // Refused icon data leaves a record without an icon; the record itself is still made.
    EXPECT_EQ(application->icon() != nullptr, c.kept) << c.what;
  }
}

TEST(MXKApplicationTest, ArchiveKeepsFieldsAndRebuildsIconsFromWhatItHolds) {
  setUpLibrary();
  // Archives a record and reads it back. The lambda returns a value, so it cannot use ASSERT; a
  // failed archive is noted by EXPECT and gives null, which the callers' ASSERT_NE then stops on.
  auto roundTrip = [](const MXKApplicationRef& application) {
    auto data = kxt_archivedDataWithRootObject(PFValue(application));
    EXPECT_TRUE(data);
    return data ? kxt_unarchiveObjectOfClass<MXKApplication>(*data) : nullptr;
  };
  auto full = MXKApplication::initWithIconDataBadgeIconData("org.example.maps", "Maps", "3.1.4", iconPNG(), std::nullopt,
                                                            2, PFLocale("fr_FR"));
  auto decoded = roundTrip(full);
  ASSERT_NE(decoded, nullptr);
  EXPECT_TRUE(decoded->isEqual(*full));
  EXPECT_EQ(decoded->version()->compareTo(MXKApplicationVersion(3, 1, 4)), 0);
  EXPECT_EQ(decoded->locale()->identifier(), "fr_FR");
  EXPECT_NE(decoded->icon(), nullptr);
  EXPECT_NE(decoded->badgeIcon(), nullptr);  // the badge falls back to the icon

  // With no picture to rebuild from, both icons stay null after decoding, and the missing locale
  // stays missing instead of turning into a default.
  auto bare = roundTrip(MXKApplication::initWithShortVersionString("org.example.bare", "Bare", std::nullopt, nullptr, 1,
                                                                   std::nullopt));
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->icon(), nullptr);
  EXPECT_EQ(bare->badgeIcon(), nullptr);
  EXPECT_FALSE(bare->locale().has_value());

  // The fallback goes one way: an icon stands in for a missing badge, but a badge does not stand
  // in for a missing icon.
  auto badgeOnly = roundTrip(MXKApplication::initWithIconDataBadgeIconData("org.example.badge", "Badge", "1", std::nullopt,
                                                                           iconPNG(), 1, std::nullopt));
  ASSERT_NE(badgeOnly, nullptr);
  EXPECT_EQ(badgeOnly->icon(), nullptr);
  EXPECT_NE(badgeOnly->badgeIcon(), nullptr);
}

TEST(MXKApplicationTest, PseudoApplicationsAreMadeOnce) {
  const auto& home = MXKApplication::homeDeckApplication();
  // Compares addresses and not contents: the second call must hand out the very same object.
  EXPECT_EQ(home.get(), MXKApplication::homeDeckApplication().get());
  EXPECT_EQ(home->bundleIdentifier(), "com.vorel.homedeck");
  EXPECT_EQ(home->name(), "Home Screen");
  EXPECT_EQ(home->platform(), 1u);
  EXPECT_FALSE(home->locale().has_value());
  const auto& login = MXKApplication::loginScreenApplication();
  EXPECT_EQ(login.get(), MXKApplication::loginScreenApplication().get());
  EXPECT_EQ(login->bundleIdentifier(), "com.vorel.lessonary.loginscreen");
}
