/*
 * Exercises the catalog in memory and through its archive: handing out course IDs, keeping
 * certificate anchors per enrolment, and decoding current, older and malformed archives. The
 * fixture starts each test with an empty catalog for a random organization, and courses are added
 * under group IDs the test picks, because the next free ID depends on which IDs were added and in
 * what order. Anchors are recorded by student and course together, so removing a student has to
 * look at the other enrolments before a certificate is deleted. The archive tests either send a
 * catalog through a round trip or decode hand-written fields.
 */
#include <gtest/gtest.h>

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseAuxiliaryInfo.h"
#include "MentorixKit/catalog/MXKCourseCatalog.h"
#include "MentorixKit/catalog/MXKDeviceGroup.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/catalog/MXKTeacherCreatedGroup.h"
#include "MentorixKit/catalog/MXKVSMCourseCatalog.h"
#include "MentorixKit/catalog/tests/MXKCatalogTestSupport.h"
#include "MentorixKit/core/errors/MXKError.h"

using namespace mxk_catalog_test;

namespace {

class Catalog : public CatalogTest {
 protected:
  // The student identifiers are only listed on the course; this helper adds no student record, so
  // a test that needs one must upsert it. The group ID is given outright and not asked of the
  // catalog, which lets tests leave gaps and jump to 65535.
  std::shared_ptr<MXKCourse> addCourse(std::uint16_t group, std::vector<std::string> students = {}) {
    auto course = std::make_shared<MXKCourse>(std::make_shared<FWFControlGroupIdentifier>(organization_, group),
                                              "adhoc.");
    course->setStudentIdentifiers(std::move(students));
    catalog_->upsertCourse(course);
    return course;
  }
  PFUUID organization_ = PFUUID::UUID();
  // Must stay below organization_: members are initialized in the order they are declared, and
  // this one reads the UUID.
  std::shared_ptr<MXKCourseCatalog> catalog_ = std::make_shared<MXKCourseCatalog>(organization_, "adhoc.");
};

}  // namespace

TEST_F(Catalog, EmptyCatalogStartsForItsOrganization) {
  // A catalog made for an organization uses that organization's UUID string as its teacher
  // identifier.
  EXPECT_EQ(catalog_->mentorixIdentifier(), organization_.UUIDString());
  EXPECT_TRUE(catalog_->isModifiable());
  auto first = catalog_->nextAvailableCourseIdentifier();
  ASSERT_NE(first, nullptr);
  // Numbering starts at 0 here, although a configuration payload with beacon 0 is refused.
  EXPECT_EQ(first->groupID(), 0);
  addCourse(first->groupID());
  EXPECT_EQ(catalog_->nextAvailableCourseIdentifier()->groupID(), 1);
}

// This build has no test profile: an empty configuration, no certificate.
TEST_F(Catalog, TheTestConfigurationIsEmpty) {
  // Filled in beforehand, so that finding it empty afterwards proves the call cleared it. The out
  // pointer may also be null, as the last line checks.
  std::optional<PFUUID> certificate = PFUUID::UUID();
  EXPECT_TRUE(MXKCourseCatalog::testConfigurationWithPayloadCertificateUUIDOut(&certificate).empty());
  EXPECT_EQ(certificate, std::nullopt);
  EXPECT_TRUE(MXKCourseCatalog::testConfigurationWithPayloadCertificateUUIDOut(nullptr).empty());
}

// A course at or above the next ID moves it to the first free ID after its own, and a lower one
// leaves it alone. With 2 next, adding 7 gives 8; adding 3 then changes nothing.
TEST_F(Catalog, BeaconAllocationWrapsSkipsTakenAndNeverLowers) {
  addCourse(0);
  addCourse(1);
  addCourse(65535);  // at or above the next ID: counting wraps past 65535 to 0, 1, then 2
  EXPECT_EQ(catalog_->nextAvailableCourseBeaconID(), 2);
  addCourse(7);
  EXPECT_EQ(catalog_->nextAvailableCourseBeaconID(), 8);
  addCourse(3);  // below: unchanged, the gap is not reused
  EXPECT_EQ(catalog_->nextAvailableCourseBeaconID(), 8);
}

TEST_F(Catalog, FullOrganizationHasNoNextIdentifier) {
  // The counter is wider than the group ID on purpose: a 16-bit one would go from 65535 back to 0
  // and the loop would never end.
  for (std::uint32_t group = 0; group < 65536; ++group) addCourse(static_cast<std::uint16_t>(group));
  PFErrorRef error;
  // With all 65536 IDs taken the answer is null with an error, and no ID is given out twice.
  EXPECT_EQ(catalog_->nextAvailableCourseIdentifier(&error), nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->domain(), MXKErrorDomain);
  // Once one leaves, its ID is offered again.
  catalog_->removeCourse(catalog_->courseWithIdentifier(FWFControlGroupIdentifier(organization_, 400)));
  // The one gap is found wherever the counter stood, so a full organization recovers as soon as a
  // course is removed.
  auto next = catalog_->nextAvailableCourseIdentifier();
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->groupID(), 400);
}

// The shared certificate is recorded for "s" in both courses and the other one in biology alone,
// so leaving biology may delete only the second from the keychain.
TEST_F(Catalog, RemovingAStudentDeletesOnlyAnchorsNoOtherEnrolmentUses) {
  auto biology = addCourse(1, {"s"});
  auto chemistry = addCourse(2, {"s"});
  PFData shared = addCertificate();
  PFData own = addCertificate();
  catalog_->addStudentCertificateAnchorPersistentIDForStudentWithIdentifierCourseIdentifier(shared, "s",
                                                                                           biology->courseIdentifier());
  catalog_->addStudentCertificateAnchorPersistentIDForStudentWithIdentifierCourseIdentifier(own, "s",
                                                                                           biology->courseIdentifier());
  catalog_->addStudentCertificateAnchorPersistentIDForStudentWithIdentifierCourseIdentifier(
      shared, "s", chemistry->courseIdentifier());

  // A newly made student object will do, since enrolments are matched by the identifier "s" and
  // not by the object.
  catalog_->removeStudentAndAssociatedCertificatesFromCourse(std::make_shared<MXKStudent>("s"), biology);
  EXPECT_TRUE(biology->studentIdentifiers()->empty());
  EXPECT_EQ(keychain()->certificateWithPersistentID(own), nullptr);
  EXPECT_NE(keychain()->certificateWithPersistentID(shared), nullptr);
  // Biology's own record is emptied of both anchors, even though the shared certificate itself
  // stays in the keychain for chemistry.
  EXPECT_TRUE(catalog_->studentCertificateAnchorPersistentIDsForStudentWithIdentifierCourseIdentifier(
                           "s", *biology->courseIdentifier())
                  .empty());
}

TEST_F(Catalog, PerEnrolmentAnchorsReplaceTheProfileAnchors) {
  auto course = addCourse(1, {"s"});
  // The catalog-wide list answers for a course only until that course has an anchor of its own.
  // Adding 5 for one enrolment turns the answer from {9} into {5}, not into {5, 9}.
  catalog_->setStudentCertificatePersistentIDs(std::vector<PFData>{{9}});
  const auto& id = *course->courseIdentifier();
  EXPECT_EQ(catalog_->studentCertificateAnchorPersistentIDsForCourseWithIdentifier(id), MXKPersistentIDSet{{9}});
  catalog_->addStudentCertificateAnchorPersistentIDForStudentWithIdentifierCourseIdentifier({5}, "s",
                                                                                           course->courseIdentifier());
  EXPECT_EQ(catalog_->studentCertificateAnchorPersistentIDsForCourseWithIdentifier(id), MXKPersistentIDSet{{5}});
  // An unknown course gives no value at all, which callers can tell from a known course with an
  // empty set.
  EXPECT_EQ(catalog_->studentCertificateAnchorPersistentIDsForCourseWithIdentifier(FWFControlGroupIdentifier(organization_, 77)),
            std::nullopt);
}

// Puts an entry into each kind of map used here before archiving, so that a map left out by the
// encoder or the decoder shows up as a missing entry.
TEST_F(Catalog, ArchiveKeepsEveryMap) {
  auto course = addCourse(4, {"s1"});
  catalog_->upsertStudent(std::make_shared<MXKStudent>("s1"));
  auto group = std::make_shared<MXKTeacherCreatedGroup>(course->courseIdentifier());
  group->setStudentIdentifiers({"s1"});
  catalog_->upsertGroup(group);
  auto devices = std::make_shared<MXKDeviceGroup>();
  devices->setIdentifier("cart");
  catalog_->upsertDeviceGroup(devices);
  catalog_->upsertAuxiliaryInfoForCourseIdentifier(std::make_shared<MXKCourseAuxiliaryInfo>(PFValue(2), nullptr),
                                                   course->courseIdentifier());
  catalog_->addStudentCertificateAnchorPersistentIDForStudentWithIdentifierCourseIdentifier({1, 2}, "s1",
                                                                                           course->courseIdentifier());
  catalog_->setMentorixIdentityPersistentID(PFData{7});

  auto decoded = roundTrip(catalog_);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(decoded->organizationUUID(), organization_);
  EXPECT_EQ(decoded->loggingPrefix(), "adhoc.");
  // Course 4 moved the next ID to 5, and the archive has to keep that; otherwise a restored
  // catalog could count from another place.
  EXPECT_EQ(decoded->nextAvailableCourseBeaconID(), 5);
  EXPECT_EQ(decoded->mentorixIdentityPersistentID(), PFData{7});
  const auto& id = *course->courseIdentifier();
  ASSERT_NE(decoded->courseWithIdentifier(id), nullptr);
  EXPECT_NE(decoded->studentWithIdentifier("s1"), nullptr);
  ASSERT_NE(decoded->groupWithIdentifier(group->groupIdentifier()), nullptr);
  EXPECT_EQ(decoded->groupsInCourseWithIdentifier(id).front()->studentIdentifiers(), std::vector<std::string>{"s1"});
  EXPECT_NE(decoded->deviceGroupWithIdentifier("cart"), nullptr);
  ASSERT_NE(decoded->auxiliaryInfoForCourseWithIdentifier(id), nullptr);
  EXPECT_EQ(decoded->auxiliaryInfoForCourseWithIdentifier(id)->classMemberDisplayMode(), PFValue(2));
  // This is one persistent ID made of the bytes 1 and 2, not two IDs. The extra parentheses are
  // needed because the macro would otherwise split its arguments at the comma inside the braces.
  EXPECT_EQ(decoded->studentCertificateAnchorPersistentIDsForStudentWithIdentifierCourseIdentifier("s1", id),
            (MXKPersistentIDSet{{1, 2}}));
}

TEST_F(Catalog, SchoolDirectoryMirrorIsStoredAndReadBackAsItself) {
  // The controller writes the mirror to the store under the plain catalog
  // class; it must archive and come back as the mirror, not fail the save.
  auto mirror = std::make_shared<MXKVSMCourseCatalog>(organization_, "vsm.");
  mirror->upsertCourse(std::make_shared<MXKCourse>(std::make_shared<FWFControlGroupIdentifier>(organization_, 3), "vsm."));
  // The pointer type is changed to the plain catalog so that the round trip is asked for the base
  // class. The object's real class must then come from the archive, which the cast below verifies.
  std::shared_ptr<MXKCourseCatalog> asCatalog = mirror;
  auto decoded = roundTrip(asCatalog);
  ASSERT_NE(decoded, nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<MXKVSMCourseCatalog>(decoded), nullptr);
  EXPECT_EQ(decoded->courses().size(), 1u);
}

TEST_F(Catalog, OlderArchivesDecodeToTheirMeaning) {
  auto course = std::make_shared<FWFControlGroupIdentifier>(organization_, 2);
  // The map is a flat array in which keys and values alternate: a course identifier, then a
  // dictionary by student. Student "a" has a bare persistent ID and "b" a list of them; both have
  // to decode to sets, {1} and {2}, {3}.
  PFValue anchors(PFValue::Array{PFValue(course), PFValue::dictionary({{"a", PFValue(PFData{1})},
                                                                       {"b", PFValue::array({PFData{2}, PFData{3}})}})});
  PFErrorRef error;
  auto decoded = decodeRaw<MXKCourseCatalog>(
      "MXKCourseCatalog",
      {{"organizationUUID", PFValue(organization_)},
       {"managed", PFValue(true)},
       {"studentCertificatePersistentIDsByStudentIdentifierByCourseIdentifier", anchors}},
      &error);
  ASSERT_NE(decoded, nullptr) << error->verboseDescription();
  // The stored "managed" flag is read as its opposite, so true makes the catalog read-only. Fields
  // missing from the archive get no invented value: the prefix is empty and the teacher identifier
  // is unset, unlike in a newly made catalog.
  EXPECT_FALSE(decoded->isModifiable());
  EXPECT_EQ(decoded->loggingPrefix(), "");
  EXPECT_EQ(decoded->mentorixIdentifier(), std::nullopt);
  EXPECT_EQ(decoded->studentCertificateAnchorPersistentIDsForStudentWithIdentifierCourseIdentifier("a", *course),
            MXKPersistentIDSet{{1}});
  EXPECT_EQ(decoded->studentCertificateAnchorPersistentIDsForStudentWithIdentifierCourseIdentifier("b", *course),
            (MXKPersistentIDSet{{2}, {3}}));
}

TEST_F(Catalog, MalformedMapsFailTheDecode) {
  auto course = std::make_shared<MXKCourse>(std::make_shared<FWFControlGroupIdentifier>(organization_, 1), "adhoc.");
  // A list of pairs and not a map, because "coursesByIdentifier" appears twice with different
  // faults and a map would keep only one of them.
  const std::pair<const char*, PFValue> cases[] = {
      // A course map keyed by text, not by class identifiers.
      {"coursesByIdentifier", PFValue(PFValue::Array{PFValue("key"), PFValue(course)})},
      // A key without a value.
      {"coursesByIdentifier", PFValue(PFValue::Array{PFValue(course->courseIdentifier())})},
      // A student map holding a course.
      {"studentsByIdentifier", PFValue::dictionary({{"s", PFValue(course)}})},
      // A per-course anchor map that is not a dictionary.
      {"studentCertificatePersistentIDsByStudentIdentifierByCourseIdentifier",
       PFValue(PFValue::Array{PFValue(course->courseIdentifier()), PFValue(PFData{1})})},
  };
  for (const auto& [key, value] : cases) {
    SCOPED_TRACE(key);
    PFErrorRef error;
    // The organization UUID is well formed in every case, which leaves the map as the wrong part.
    // Such a map must fail the whole decode with an error, not yield a catalog with entries
    // missing.
    EXPECT_EQ(decodeRaw<MXKCourseCatalog>("MXKCourseCatalog", {{"organizationUUID", PFValue(organization_)}, {key, value}},
                                          &error),
              nullptr);
    EXPECT_NE(error, nullptr);
  }
}
