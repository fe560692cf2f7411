/*
 * Checks the catalog's value classes one by one: lookups in the mascot and background tables,
 * equality and hashes, archives written key by key and then decoded, change notices of a group's
 * members, and the taking over of a device's properties by a student. All are plain tests without
 * the catalog fixture, so no primitives or keychain are set up here; what they share is the
 * archive helpers of the support header.
 */
#include <gtest/gtest.h>

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseAuxiliaryInfo.h"
#include "MentorixKit/catalog/MXKCourseBackground.h"
#include "MentorixKit/catalog/MXKCourseMascot.h"
#include "MentorixKit/catalog/MXKLocation.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/protocol/MXKStudentDevicePairIdentifier.h"
#include "MentorixKit/catalog/MXKTeacherCreatedGroup.h"
#include "MentorixKit/catalog/tests/MXKCatalogTestSupport.h"
#include "MentorixKit/core/graphics/MXKZoomableCollectionViewState.h"
#include "platform/foundation/PFLogger.h"
#include "platform/lessonarykit/values/LSKApplicationInfo.h"
#include "platform/lessonarykit/values/LSKDevice.h"

using namespace mxk_catalog_test;

TEST(MXKCourseMascot, TablesAndLookups) {
  EXPECT_EQ(MXKCourseMascot::allMascots().size(), 8u);
  // The index is not a position in the list: there are eight mascots, yet 8 and 11 are both valid.
  EXPECT_EQ(MXKCourseMascot::mascotForIndex(8)->imageName(), "Reading");
  EXPECT_EQ(MXKCourseMascot::mascotForIndex(11)->imageName(), "Language");
  EXPECT_EQ(MXKCourseMascot::courseMascotNameForCourseMascotType(0), "Reading");
  // Types 0 and 10 share a name, so going from type to name and back need not return the type you
  // started with.
  EXPECT_EQ(MXKCourseMascot::courseMascotNameForCourseMascotType(10), "Reading");
  EXPECT_EQ(MXKCourseMascot::courseMascotNameForCourseMascotType(5), "BookStack");
  // An unknown name gives type 0, which is also a type with a name of its own ("Reading"). To find
  // out whether a name exists, use mascotWithImageName, which answers null.
  EXPECT_EQ(MXKCourseMascot::courseMascotTypeForImageName("Nothing"), 0u);
  EXPECT_EQ(MXKCourseMascot::courseMascotTypeForImageName("Art"), 1u);
  EXPECT_EQ(MXKCourseMascot::mascotWithImageName("BookStack")->accessibilityLabel(), "Book stack");
  EXPECT_EQ(MXKCourseMascot::defaultImmutableMascot()->accessibilityLabel(), "Books");
  EXPECT_EQ(MXKCourseMascot::mascotWithImageName("Nothing"), nullptr);
}

// Each lookup by name, image or colour type answers orange when it finds no match, which is why
// the results are used without a null check.
TEST(MXKCourseBackground, LookupsFallBackToOrange) {
  const std::string orange = "MXKCourseBackgroundName1";
  EXPECT_EQ(MXKCourseBackground::backgroundForName("none")->backgroundName(), orange);
  EXPECT_EQ(MXKCourseBackground::backgroundForNonLocalizedHumanName("grey")->backgroundName(), orange);
  EXPECT_EQ(MXKCourseBackground::backgroundForImageName("background0")->backgroundName(), orange);
  EXPECT_EQ(MXKCourseBackground::backgroundForColorType(0)->backgroundName(), orange);
  EXPECT_EQ(MXKCourseBackground::backgroundForColorType(9)->backgroundName(), orange);
  // Case is ignored but spelling is not: "GrAy" finds gray, while "grey" above falls back to
  // orange.
  EXPECT_EQ(MXKCourseBackground::backgroundForNonLocalizedHumanName("GrAy")->colorType(), 8u);
  EXPECT_EQ(MXKCourseBackground::backgroundForColorType(8)->nonLocalizedHumanName(), "gray");
  // Image numbers and colour types are separate scales: "background9" is purple, but colour type 9
  // has no entry and gives orange.
  EXPECT_EQ(MXKCourseBackground::backgroundForImageName("background9")->nonLocalizedHumanName(), "purple");
  EXPECT_EQ(MXKCourseBackground::backgroundForImageName("background7")->backgroundName(), orange);
  EXPECT_EQ(MXKCourseBackground::backgroundsForCollectionType(1).size(), 7u);
  EXPECT_EQ(MXKCourseBackground::backgroundsForCollectionType(0).size(), 8u);

  auto a = MXKCourseBackground::orangeBackground();
  auto b = MXKCourseBackground::orangeBackground();
  // Each call makes a new object, so backgrounds have to be compared with isEqual and not by
  // pointer.
  EXPECT_NE(a, b);
  EXPECT_TRUE(a->isEqual(*b));
  // Shares its name, colour type and labels with `a` but has an image list of its own. The two
  // must still be equal, and equal objects must have equal hashes, so neither isEqual nor hash may
  // take the list in.
  MXKCourseBackground other(a->backgroundName(), a->colorType(), a->accessibilityLabel(), a->nonLocalizedHumanName(),
                            {"elsewhere"}, false);
  EXPECT_TRUE(a->isEqual(other));
  EXPECT_EQ(a->hash(), other.hash());
}

// The archive holds two flags that contradict each other, modifiable and managed, and managed
// decides: the student is not modifiable. It has no name components and no full name either, so
// both must be made from the given and family names, here "Ada Byron".
TEST(MXKStudent, OlderArchiveManagedFlagWinsAndNamesAreRebuilt) {
  auto student = decodeRaw<MXKStudent>("MXKStudent", {{"studentIdentifier", PFValue("s")},
                                                      {"modifiable", PFValue(true)},
                                                      {"managed", PFValue(true)},
                                                      {"givenName", PFValue("Ada")},
                                                      {"familyName", PFValue("Byron")}});
  ASSERT_NE(student, nullptr);
  EXPECT_FALSE(student->isModifiable());
  EXPECT_EQ(student->nameComponents().givenName, "Ada");
  EXPECT_EQ(student->fullName(), "Ada Byron");

  auto copy = student->copy();
  EXPECT_TRUE(copy->isEqual(*student));
  // The copy has to carry the flag along; a copy that fell back to modifiable would start
  // accepting names from devices.
  EXPECT_FALSE(copy->isModifiable());
  EXPECT_FALSE(student->isEqual(MXKStudent("t")));
}

TEST(MXKLocation, EqualityNeedsTheSameClass) {
  // Adds nothing to its base, so only the class itself can make the comparison below fail.
  struct Sub : MXKLocation {
    using MXKLocation::MXKLocation;
  };
  MXKLocation a("North", "1"), b("North", "1");
  EXPECT_TRUE(a.isEqual(b));
  EXPECT_EQ(a.hash(), b.hash());
  EXPECT_FALSE(a.isEqual(Sub("North", "1")));
  auto decoded = roundTrip(std::make_shared<MXKLocation>("North", "1"));
  ASSERT_NE(decoded, nullptr);
  EXPECT_TRUE(decoded->isEqual(a));
}

TEST(MXKTeacherCreatedGroup, MembersAndTheirObservers) {
  auto course = std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 1);
  MXKTeacherCreatedGroup group(course);
  int changes = 0;
  auto token = group.addObserver("studentIdentifiers", 0, [&](const PFKeyValueChange&) { ++changes; });
  // The repeated "a" is dropped and the order of first appearance kept, all with a single notice.
  group.setStudentIdentifiers({"a", "b", "a"});
  EXPECT_EQ(group.studentIdentifiers(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(changes, 1);
  // The same as the stored list once duplicates are gone, so no notice is sent.
  group.setStudentIdentifiers({"a", "b"});
  EXPECT_EQ(changes, 1);
  // Nobody is removed and the answer is false, yet observers are told, so a notice from this
  // method does not prove that the members changed.
  EXPECT_FALSE(group.removeStudentsWithIdentifiers({"z"}));
  EXPECT_EQ(changes, 2);
  // Membership goes by the student identifier alone: "a" matches with a device named and "b"
  // without one.
  EXPECT_TRUE(group.includesStudentDevicePairIdentifier(MXKStudentDevicePairIdentifier("a", "device")));
  EXPECT_TRUE(group.includesStudentDevicePairIdentifier(MXKStudentDevicePairIdentifier("b")));
  EXPECT_TRUE(group.removeStudentsWithIdentifiers({"a"}));
  EXPECT_EQ(group.studentIdentifiers(), std::vector<std::string>{"b"});
}

TEST(MXKTeacherCreatedGroup, BaseClassArchivesReadAsTeacherGroups) {
  auto course = std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 1);
  PFErrorRef error;
  // Written under the base class's name with neither a rank nor an editable flag. It must still
  // decode, as an editable group of rank 0 with its members intact.
  auto group = decodeRaw<MXKStudentGroup>(
      "MXKStudentGroup",
      {{"courseIdentifier", PFValue(course)}, {"groupIdentifier", PFValue("G")}, {"studentIdentifiers", PFValue::array({"x"})}},
      &error);
  ASSERT_NE(group, nullptr) << error->verboseDescription();
  EXPECT_TRUE(group->isEditable());
  EXPECT_EQ(group->displayRank(), PFValue(0));
  EXPECT_EQ(group->studentIdentifiers(), std::vector<std::string>{"x"});
  // A field that admits only teacher groups refuses the base class.
  auto data = PFKeyedArchiver::archivedDataWithRootObject(
      std::make_shared<RawArchiveObject>("MXKStudentGroup", PFValue::Dictionary{{"groupIdentifier", PFValue("G")}}),
      nullptr);
  EXPECT_EQ(PFKeyedUnarchiver::unarchiveObjectOfClass<MXKTeacherCreatedGroup>(*data, &error), nullptr);
}

TEST(MXKCourseAuxiliaryInfo, DefaultsAndNumberEquality) {
  MXKCourseAuxiliaryInfo defaults;
  // A null mode and a null zoom state are replaced by defaults, so the dictionary below has both
  // entries filled.
  MXKCourseAuxiliaryInfo fromNothing(PFValue(), nullptr);
  EXPECT_TRUE(defaults.isEqual(fromNothing));
  EXPECT_EQ(fromNothing.dictionaryValue().at("classMemberDisplayMode"), PFValue(0));
  EXPECT_EQ(fromNothing.dictionaryValue().at("classMemberCollectionViewZoomState"),
            PFValue(MXKZoomableCollectionViewState().dictionaryValue()));
  // The mode may arrive as an integer or as a real. 1 and 1.0 compare equal, so their hashes must
  // agree too, or hashed collections would treat them as different.
  MXKCourseAuxiliaryInfo integer(PFValue(1), nullptr), real(PFValue(1.0), nullptr);
  EXPECT_TRUE(integer.isEqual(real));
  EXPECT_EQ(integer.hash(), real.hash());
  // A mode that is not a number is read as the default and does not make the whole read fail.
  auto read = MXKCourseAuxiliaryInfo::instanceWithDictionary(PFValue::dictionary({{"classMemberDisplayMode", "x"}}));
  EXPECT_TRUE(read->isEqual(defaults));
}

namespace {

TEST(MXKStudent, TakesNamesUnenrolmentAndAppsFromItsDeviceOnlyWhenModifiable) {
  LSKDevice device("d1");
  device.setUserDisplayName("Ann Lee");
  device.setUserGivenName("Ann");
  device.setUserFamilyName("Lee");
  device.setRequestingUnenroll(true);
  // Names the application without its version, so the student gets an entry for it before any
  // version is known.
  device.setInstalledApplications(std::vector<std::string>{"com.example.notes"});

  MXKStudent student("ann");
  student.setGivenName("Anne");
  student.setFamilyName("Lee");
  // Reading the full name here fills its cache, so the check after the update proves that the
  // cached value was replaced.
  EXPECT_EQ(student.fullName(), "Anne Lee");
  PFLogCapture logs;
  // The return value tells whether anything changed, not whether the update was allowed.
  EXPECT_TRUE(student.updateWithPropertiesFromDevice(device));
  EXPECT_EQ(student.fullName(), "Ann Lee") << "the cached full name follows the new given name";
  EXPECT_EQ(student.displayName(), "Ann Lee");
  EXPECT_TRUE(student.isRequestingUnenroll());
  EXPECT_TRUE(logs.contains("Updating requestingUnenroll: YES for student with identifier ann"));
  ASSERT_EQ(student.installedApplicationVersionByBundleIdentifier().count("com.example.notes"), 1u);
  EXPECT_FALSE(student.updateWithPropertiesFromDevice(device)) << "nothing new the second time";

  // The same application, now with version "3.1". The set of identifiers stays the same, but the
  // new version must count as a change, and its major part reads as 3.
  device.setInstalledApplicationInfo(
      PFValue::Array{PFValue(LSKApplicationInfo("com.example.notes", "3.1").dictionaryRepresentation())});
  EXPECT_TRUE(student.updateWithPropertiesFromDevice(device)) << "a version became known";
  EXPECT_EQ(student.installedApplicationVersionByBundleIdentifier().at("com.example.notes")->majorVersion(), 3);

  // A school-directory student keeps what the directory says.
  MXKStudent directory("bo");
  // This flag alone blocks the update: the device still carries other names, an unenrol request
  // and an application, and none of them may be taken over.
  directory.setModifiable(false);
  directory.setGivenName("Bo");
  EXPECT_FALSE(directory.updateWithPropertiesFromDevice(device));
  EXPECT_EQ(directory.givenName(), "Bo");
  EXPECT_FALSE(directory.isRequestingUnenroll());
}

}  // namespace
