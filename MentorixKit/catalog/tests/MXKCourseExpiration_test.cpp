/*
 * Checks which courses and students count as expired, what the user is then told, and when a
 * temporary enrolment runs out. Courses and students are set up through a controller, and the
 * fetch operation reads that controller and returns pairs of course identifier and expiration.
 * Whether a student is expired depends on the certificate anchors recorded for the course, so
 * tests change these between fetches. The expiration record and its texts are also tested
 * directly, with the flags set by hand.
 */
#include <gtest/gtest.h>

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseCatalog.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/catalog/MXKCourseExpiration.h"
#include "MentorixKit/catalog/MXKCourseExpirationText.h"
#include "MentorixKit/catalog/MXKFetchCourseExpirationsOperation.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/catalog/MXKTemporaryEnrollmentRecord.h"
#include "MentorixKit/catalog/tests/MXKCatalogTestSupport.h"
#include "MentorixKit/core/storage/MXKInMemoryObjectStore.h"

using namespace mxk_catalog_test;

namespace {

class Expirations : public CatalogTest {
 protected:
  // The identifier "ghost" is put on the course's list but gets no student record, which gives
  // tests an enrolment that leads to nobody.
  std::shared_ptr<MXKCourse> addCourse(bool canExpire, std::vector<std::string> students) {
    auto course = std::make_shared<MXKCourse>(controller_->nextAvailableCourseIdentifier(), "adhoc.");
    course->setCourseName("Art");
    course->setExpireStudents(canExpire);
    course->setStudentIdentifiers(students);
    controller_->upsertCourse(course);
    for (const auto& s : students) {
      if (s != "ghost") controller_->upsertStudent(std::make_shared<MXKStudent>(s));
    }
    return course;
  }
  std::unique_ptr<MXKCourseCatalogController> controller_ =
      std::make_unique<MXKCourseCatalogController>(std::make_shared<MXKInMemoryObjectStore>());
};

}  // namespace

TEST_F(Expirations, ClassesThatCannotExpireAndUnknownOnesAreLeftOut) {
  auto fixed = addCourse(false, {"a"});
  auto open = addCourse(true, {"a", "ghost"});
  // A random organization makes sure that the controller has no course under this identifier.
  auto unknown = std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 9);
  auto result = MXKFetchCourseExpirationsOperation::courseExpirationsForCourseIdentifiers(
      *controller_, {fixed->courseIdentifier(), unknown, open->courseIdentifier()});
  // Three identifiers go in and one pair comes out, so results cannot be matched to the request by
  // position; the identifier in each pair has to be used.
  ASSERT_EQ(result.size(), 1u);
  EXPECT_TRUE(result.front().first->isEqual(*open->courseIdentifier()));
  // No private identity: the teacher's credential counts as expired. A
  // student of a modifiable class without certificates is expired too; the
  // identifier without a record is skipped.
  EXPECT_TRUE(result.front().second->isCourseExpired());
  ASSERT_EQ(result.front().second->expiredStudents().size(), 1u);
  EXPECT_EQ(result.front().second->expiredStudents().front()->studentIdentifier(), "a");
}

TEST_F(Expirations, AClassThatIsNotModifiableSharesOneCollection) {
  auto course = addCourse(true, {"a", "b"});
  course->setModifiable(false);
  // Fetches anew on every call, so the second reading sees the anchor added in between. Taking
  // front() relies on the course being able to expire; otherwise the result would be empty.
  auto expiredCount = [&] {
    return MXKFetchCourseExpirationsOperation::courseExpirationsForCourseIdentifiers(*controller_,
                                                                                     {course->courseIdentifier()})
        .front()
        .second->expiredStudents()
        .size();
  };
  // The ad hoc catalog is modifiable, so it answers the per-enrolment
  // anchors; the catalog-level list does not apply. With none at all the
  // shared collection is empty: everyone is expired.
  EXPECT_EQ(expiredCount(), 2u);
  controller_->addStudentCertificateAnchorPersistentIDForStudentWithIdentifierCourseIdentifier(
      addCertificate(), "a", course->courseIdentifier());
  // Only "a" was given an anchor, yet "b" is no longer expired either, because the class is judged
  // by one collection. Judged student by student, the count would be 1.
  EXPECT_EQ(expiredCount(), 0u);
}

TEST_F(Expirations, RecordRoundTripsAndTextsFollowTheCase) {
  auto course = addCourse(true, {"a"});
  auto expiration = std::make_shared<MXKCourseExpiration>(course);
  // Two student objects with the same identifier count as one expired student.
  expiration->setExpiredStudents({std::make_shared<MXKStudent>("a"), std::make_shared<MXKStudent>("a")});
  EXPECT_EQ(expiration->expiredStudents().size(), 1u);
  auto decoded = roundTrip(expiration);
  ASSERT_NE(decoded, nullptr);
  EXPECT_TRUE(decoded->course()->isEqual(*course));
  EXPECT_FALSE(decoded->isCourseExpired());
  ASSERT_EQ(decoded->expiredStudents().size(), 1u);

  struct Case {
    bool courseExpired, modifiable;
    const char* title;
    const char* acknowledge;
  };
  // The title depends only on whether the course itself is expired. "Remove Students" is offered
  // in just one case, when the course is still valid and can be modified.
  for (const Case& c : {Case{true, true, "Teacher Authorization Expired", "Done"},
                        Case{true, false, "Teacher Authorization Expired", "Done"},
                        Case{false, true, "Student Authorization Expired", "Remove Students"},
                        Case{false, false, "Student Authorization Expired", "Done"}}) {
    // The expiration was made from this same course, so both flags are set before the text is
    // built from them in each round.
    course->setModifiable(c.modifiable);
    expiration->setCourseExpired(c.courseExpired);
    MXKCourseExpirationText text(expiration);
    EXPECT_EQ(text.title(), c.title);
    EXPECT_EQ(text.acknowledge(), c.acknowledge);
    if (c.courseExpired) {
      // The message must name the course in curly quotes; "Art" is the name the fixture gives it.
      EXPECT_NE(text.message().find("\u201CArt\u201D"), std::string::npos);
    }
  }
}

// The limit is inclusive: a record is expired at its exact date but not half a second before.
// Without a date it does not expire.
TEST(MXKTemporaryEnrollmentRecord, ExpiresAtTheInstant) {
  PFDate at = PFDate::now();
  MXKTemporaryEnrollmentRecord record("s", std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 1), at);
  EXPECT_TRUE(record.isExpiredAt(at));
  EXPECT_FALSE(record.isExpiredAt(at.dateByAddingTimeInterval(-0.5)));
  MXKTemporaryEnrollmentRecord undated("s", nullptr, std::nullopt);
  EXPECT_FALSE(undated.isExpired());
  auto decoded = roundTrip(std::make_shared<MXKTemporaryEnrollmentRecord>(record.studentIdentifier(),
                                                                          record.courseIdentifier(), at));
  ASSERT_NE(decoded, nullptr);
  // The date has to come back exactly equal, so archiving may not round it.
  EXPECT_EQ(decoded->expirationDate(), at);
}
