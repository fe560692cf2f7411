/*
 * Exercises the course model through hand-built archives, a full archive round trip, a copy and
 * direct setters. Some tests pass a dictionary of raw entries to the decoder, so they control
 * exactly which keys are present; the round trip test starts from a filled Fields value and
 * compares what comes back field by field. The tests share no course objects; what they have in
 * common is the organization behind the identifier helper. Together they pin the stored format:
 * which defaults stand in for absent keys, which old names are translated, and when decoding must
 * fail.
 */
#include <gtest/gtest.h>

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKLocation.h"
#include "MentorixKit/protocol/MXKPrivateIdentity.h"
#include "MentorixKit/catalog/tests/MXKCatalogTestSupport.h"

using namespace mxk_catalog_test;

namespace {

// The organization is a function-local static, made once per process, so two calls with the same
// group build separate identifier objects from the same organization and number. The equality test
// depends on this: identifier(4) taken twice has to match, and identifier(5) has to differ by its
// group alone.
FWFControlGroupIdentifierRef identifier(std::uint16_t group = 3) {
  static const PFUUID organization = PFUUID::UUID();
  return std::make_shared<FWFControlGroupIdentifier>(organization, group);
}

}  // namespace

TEST(MXKCourse, OlderArchivesGetTheirDefaults) {
  struct Case {
    const char* name;
    PFValue::Dictionary entries;
    bool modifiable, subtitle, sharedSlatex, remote;
    const char* prefix;
    std::int64_t addType;
  };
  // The expected values show absent keys following the present ones. With modifiable true, the
  // subtitle flag becomes true, the add type 1, the prefix "adhoc." and shared Slatex support
  // false; in the other two rows the subtitle flag is false, the add type 0 and shared Slatex
  // support true. Remote connection is expected only where the stored prefix is "vsm.".
  const Case cases[] = {
      {"managed, no prefix", {{"courseIdentifier", PFValue(identifier())}, {"managed", PFValue(true)}},
       false, false, true, false, "", 0},
      {"modifiable, no newer keys", {{"courseIdentifier", PFValue(identifier())}, {"modifiable", PFValue(true)}},
       true, true, false, false, "adhoc.", 1},
      {"directory class", {{"courseIdentifier", PFValue(identifier())}, {"loggingPrefix", PFValue("vsm.")}},
       false, false, true, true, "vsm.", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PFErrorRef error;
    auto course = decodeRaw<MXKCourse>("MXKCourse", c.entries, &error);
    // The streamed message is evaluated only on failure, so the error is not dereferenced after a
    // good decode. A failure returns from the whole test, leaving later rows unchecked.
    ASSERT_NE(course, nullptr) << error->verboseDescription();
    EXPECT_EQ(course->isModifiable(), c.modifiable);
    EXPECT_EQ(course->isSubtitleModifiable(), c.subtitle);
    EXPECT_EQ(course->areSharedSlatexFeaturesSupported(), c.sharedSlatex);
    EXPECT_EQ(course->isRemoteConnectable(), c.remote);
    EXPECT_EQ(course->loggingPrefix(), c.prefix);
    EXPECT_EQ(course->studentAddType(), c.addType);
    // These flags have no column because they default to true in each row, even where the course
    // itself is not modifiable.
    EXPECT_TRUE(course->isBackgroundModifiable());
    EXPECT_TRUE(course->isMascotModifiable());
    EXPECT_TRUE(course->canExpireStudents());
    EXPECT_TRUE(course->shouldAllowNonVSMBackground());
  }
}

// The old image names and the current background names are numbered differently: 9 becomes 4. The
// decoder therefore has to translate the name, not carry its number over.
TEST(MXKCourse, LegacyBackgroundImageNameBecomesItsBackground) {
  auto course = decodeRaw<MXKCourse>(
      "MXKCourse", {{"courseIdentifier", PFValue(identifier())}, {"courseBackgroundImageName", PFValue("background9")}});
  ASSERT_NE(course, nullptr);
  EXPECT_EQ(course->courseBackgroundName(), "MXKCourseBackgroundName4");
}

TEST(MXKCourse, ArchiveAndCopyKeepEveryField) {
  // Several values contradict the default an absent key would get, so a key lost on the way shows
  // up. For example, subtitleModifiable is false although modifiable is true, studentAddType is 2
  // instead of 1, and remoteConnectable is false despite the "vsm." prefix.
  MXKCourse::Fields fields;
  fields.identifier = identifier(9);
  fields.name = "Biology";
  fields.subtitle = "Period 2";
  fields.description = "Cells";
  fields.imageURL = "https://example.invalid/b.png";
  fields.mentorixIdentifiers = std::vector<std::string>{"t1"};
  // Deliberately out of sorted order: the vectors are compared element by element, so an archive
  // that reordered the identifiers would fail.
  fields.studentIdentifiers = std::vector<std::string>{"s2", "s1"};
  fields.deviceGroupIdentifiers = std::vector<std::string>{"cart"};
  fields.backgroundName = "MXKCourseBackgroundName5";
  fields.mascotImageName = "Science";
  fields.location = std::make_shared<MXKLocation>("North", "loc-1");
  fields.modifiable = true;
  fields.studentAddType = 2;
  fields.canExpireStudents = false;
  fields.transportCertificatesOverRelayon = true;
  fields.subtitleModifiable = false;
  fields.backgroundModifiable = true;
  fields.mascotModifiable = false;
  fields.locationModifiable = true;
  fields.beingRemoved = true;
  fields.sharedSlatexFeaturesSupported = true;
  fields.loggingPrefix = "vsm.";
  fields.privateIdentity = std::make_shared<MXKPrivateIdentity>(PFData{1, 2}, PFData{3}, "t1");
  fields.remoteConnectable = false;
  fields.allowNonVSMBackground = true;
  auto course = std::make_shared<MXKCourse>(fields);

  // Compares the fields one by one because isEqual on a course looks at the identifier alone and
  // would pass with the rest lost. A failing ASSERT in here returns from the lambda, not from the
  // test, so the other block still runs.
  auto check = [&](const MXKCourse& other) {
    const auto& a = course->fields();
    const auto& b = other.fields();
    EXPECT_TRUE(a.identifier->isEqual(*b.identifier));
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.subtitle, b.subtitle);
    EXPECT_EQ(a.description, b.description);
    EXPECT_EQ(a.imageURL, b.imageURL);
    EXPECT_EQ(a.mentorixIdentifiers, b.mentorixIdentifiers);
    EXPECT_EQ(a.studentIdentifiers, b.studentIdentifiers);
    EXPECT_EQ(a.deviceGroupIdentifiers, b.deviceGroupIdentifiers);
    EXPECT_EQ(a.backgroundName, b.backgroundName);
    EXPECT_EQ(a.mascotImageName, b.mascotImageName);
    ASSERT_NE(b.location, nullptr);
    EXPECT_TRUE(a.location->isEqual(*b.location));
    EXPECT_EQ(a.modifiable, b.modifiable);
    EXPECT_EQ(a.studentAddType, b.studentAddType);
    EXPECT_EQ(a.canExpireStudents, b.canExpireStudents);
    EXPECT_EQ(a.transportCertificatesOverRelayon, b.transportCertificatesOverRelayon);
    EXPECT_EQ(a.subtitleModifiable, b.subtitleModifiable);
    EXPECT_EQ(a.backgroundModifiable, b.backgroundModifiable);
    EXPECT_EQ(a.mascotModifiable, b.mascotModifiable);
    EXPECT_EQ(a.locationModifiable, b.locationModifiable);
    EXPECT_EQ(a.beingRemoved, b.beingRemoved);
    EXPECT_EQ(a.sharedSlatexFeaturesSupported, b.sharedSlatexFeaturesSupported);
    EXPECT_EQ(a.loggingPrefix, b.loggingPrefix);
    ASSERT_NE(b.privateIdentity, nullptr);
    EXPECT_TRUE(a.privateIdentity->isEqual(*b.privateIdentity));
    EXPECT_EQ(a.remoteConnectable, b.remoteConnectable);
    // A stored-only flag that a copy used to drop; losing it changed the next save.
    EXPECT_EQ(a.allowNonVSMBackground, b.allowNonVSMBackground);
  };
  {
    SCOPED_TRACE("archive");
    auto decoded = roundTrip(course);
    ASSERT_NE(decoded, nullptr);
    check(*decoded);
  }
  {
    SCOPED_TRACE("copy");
    auto copy = course->copy();
    check(*copy);
    // Emptying the copy's list must leave the original's two students in place, which shows that
    // the two courses do not share their fields.
    copy->setStudentIdentifiers(std::vector<std::string>{});
    EXPECT_EQ(course->studentIdentifiers()->size(), 2u);
  }
}

TEST(MXKCourse, EqualityIsTheIdentifierAlone) {
  auto a = std::make_shared<MXKCourse>(identifier(4), "adhoc.");
  auto b = std::make_shared<MXKCourse>(identifier(4), "");
  b->setCourseName("Other");
  EXPECT_TRUE(a->isEqual(*b));
  EXPECT_EQ(a->hash(), b->hash());
  EXPECT_FALSE(a->isEqual(MXKCourse(identifier(5), "adhoc.")));
  // Validity depends on a non-empty name: a course whose name was never set and one named "" are
  // both invalid, while "A" is enough.
  EXPECT_FALSE(a->isValid());
  a->setCourseName("");
  EXPECT_FALSE(a->isValid());
  a->setCourseName("A");
  EXPECT_TRUE(a->isValid());
}

TEST(MXKCourse, AValueOfAnotherClassFailsTheDecode) {
  PFErrorRef error;
  // The container has the expected type but holds a number where a string identifier belongs. The
  // whole decode fails with an error; the bad element is not silently dropped.
  auto course = decodeRaw<MXKCourse>("MXKCourse", {{"courseIdentifier", PFValue(identifier())},
                                                   {"studentIdentifiers", PFValue(PFValue::Array{PFValue(7)})}},
                                     &error);
  EXPECT_EQ(course, nullptr);
  EXPECT_NE(error, nullptr);
}
