/*
 * Checks how unusable student certificates are swept out of a catalog and the keychain, and how
 * the affected students are then reported as expired. The fixture holds a catalog with one course
 * and one student, stores certificate IDs for that student, and sweeps through the catalog's own
 * purge or through a housekeeper with a chosen validator. The catalog serves the housekeeper both
 * as the object swept and as its delegate, which is set before the sweep.
 */
#include <gtest/gtest.h>

#include <map>

#include "MentorixKit/protocol/MXKConcreteCertificateValidator.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseCatalog.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/catalog/MXKCourseCatalogHousekeeper.h"
#include "MentorixKit/catalog/MXKCourseExpiration.h"
#include "MentorixKit/catalog/MXKFetchCourseExpirationsOperation.h"
#include "MentorixKit/protocol/MXKPrivateIdentity.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/catalog/tests/MXKCatalogTestSupport.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/storage/MXKInMemoryObjectStore.h"
#include "platform/lessonarykit/keychain/LSKCertificate.h"

using namespace mxk_catalog_test;

namespace {

constexpr double kDay = 86400.0;

// Refuses the certificates named as too large; the others by their dates.
class SizeListValidator : public MXKCertificateValidating {
 public:
  // The list is asked before the dates, so a small certificate with good dates can be refused as
  // too large. The error code matters: a certificate refused for size takes other valid ones with
  // it, which an expired one does not.
  bool isCertificateValid(const LSKCertificateRef& certificate, PFErrorRef* error) const override {
    if (tooLarge.count(certificate->fingerprint())) {
      if (error) *error = MXKError(MXKErrorCodeCertificateTooLarge);
      return false;
    }
    return dates.isCertificateValid(certificate, error);
  }
  std::set<std::string> tooLarge;
  MXKConcreteCertificateValidator dates;
};

class Housekeeper : public CatalogTest {
 protected:
  // The course lists "s" before any certificate is stored, so the IDs belong to an enrolled
  // student.
  void SetUp() override {
    CatalogTest::SetUp();
    course_ = std::make_shared<MXKCourse>(std::make_shared<FWFControlGroupIdentifier>(organization_, 1), "adhoc.");
    course_->setStudentIdentifiers(std::vector<std::string>{"s"});
    catalog_->upsertCourse(course_);
  }
  void store(const MXKPersistentIDSet& ids) {
    catalog_->setStudentCertificateAnchorPersistentIDsForStudentWithIdentifierCourseIdentifier(
        ids, "s", course_->courseIdentifier());
  }
  MXKPersistentIDSet stored() const {
    return catalog_->studentCertificateAnchorPersistentIDsForStudentWithIdentifierCourseIdentifier(
        "s", *course_->courseIdentifier());
  }
  std::string fingerprint(const PFData& id) { return keychain()->certificateWithPersistentID(id)->fingerprint(); }
  void sweep(std::shared_ptr<const MXKCertificateValidating> validator) {
    MXKCourseCatalogHousekeeper housekeeper(*catalog_, std::move(validator));
    housekeeper.setDelegate(catalog_.get());
    housekeeper.sweep();
  }

  // Members are initialised in the order of declaration, and the catalog below is built from this
  // UUID, so it has to stay first.
  PFUUID organization_ = PFUUID::UUID();
  std::shared_ptr<MXKCourseCatalog> catalog_ = std::make_shared<MXKCourseCatalog>(organization_, "adhoc.");
  std::shared_ptr<MXKCourse> course_;
};

}  // namespace

TEST_F(Housekeeper, ExpiredCertificatesAndForgottenIDsLeave) {
  PFData valid = addCertificate();
  // Starts 400 days ago and lasts 30, so it ended 370 days ago.
  PFData expired = addCertificate(-400 * kDay, 30 * kDay);
  PFData gone = addCertificate();
  // Removing the item behind the catalog's back leaves an ID that no longer leads to a
  // certificate.
  ASSERT_TRUE(keychain()->removeItemWithPersistentID(gone));
  store({valid, expired, gone});
  catalog_->purgeInvalidStudentCertificates();
  EXPECT_EQ(stored(), MXKPersistentIDSet{valid});
  EXPECT_EQ(keychain()->certificateWithPersistentID(expired), nullptr);
  EXPECT_NE(keychain()->certificateWithPersistentID(valid), nullptr);
}

TEST_F(Housekeeper, ATooLargeCertificateTakesTheNotOlderValidOnesWithIt) {
  // Validity starts: January, March (too large) and May of the last year.
  PFData january = addCertificate(-300 * kDay, 400 * kDay);
  PFData march = addCertificate(-240 * kDay, 400 * kDay);
  PFData may = addCertificate(-180 * kDay, 400 * kDay);
  store({january, march, may});
  auto validator = std::make_shared<SizeListValidator>();
  validator->tooLarge.insert(fingerprint(march));
  sweep(validator);
  // January starts before the refused certificate (-300 against -240 days) and stays, while May
  // starts after it (-180) and goes although its own check passes.
  EXPECT_EQ(stored(), MXKPersistentIDSet{january});
  EXPECT_EQ(keychain()->certificateWithPersistentID(march), nullptr);
  EXPECT_EQ(keychain()->certificateWithPersistentID(may), nullptr);
  EXPECT_NE(keychain()->certificateWithPersistentID(january), nullptr);
}

TEST_F(Housekeeper, AllSurvivingWritesNothing) {
  // Counts each replacement of a student's set and passes it on, so the catalog otherwise behaves
  // as usual.
  struct CountingCatalog : MXKCourseCatalog {
    using MXKCourseCatalog::MXKCourseCatalog;
    void setStudentCertificateAnchorPersistentIDsForStudentWithIdentifierCourseIdentifier(
        const MXKPersistentIDSet& ids, const std::string& student, const FWFControlGroupIdentifierRef& course) override {
      ++writes;
      MXKCourseCatalog::setStudentCertificateAnchorPersistentIDsForStudentWithIdentifierCourseIdentifier(ids, student,
                                                                                                       course);
    }
    int writes = 0;
  };
  CountingCatalog catalog(organization_, "adhoc.");
  catalog.upsertCourse(course_);
  catalog.addStudentCertificateAnchorPersistentIDForStudentWithIdentifierCourseIdentifier(addCertificate(), "s",
                                                                                          course_->courseIdentifier());
  // Adding the certificate may itself go through the counted setter, so counting begins anew just
  // before the sweep.
  catalog.writes = 0;
  MXKCourseCatalogHousekeeper housekeeper(catalog, std::make_shared<MXKConcreteCertificateValidator>());
  housekeeper.setDelegate(&catalog);
  housekeeper.sweep();
  EXPECT_EQ(catalog.writes, 0);
}

TEST_F(Housekeeper, SweptAndExpiredStudentsAreReportedAlike) {
  auto controller = std::make_unique<MXKCourseCatalogController>(std::make_shared<MXKInMemoryObjectStore>());
  auto course = std::make_shared<MXKCourse>(controller->nextAvailableCourseIdentifier(), "adhoc.");
  course->setCourseName("Art");
  course->setStudentIdentifiers(std::vector<std::string>{"fresh", "stale", "oversize"});
  course->setPrivateIdentity(MXKPrivateIdentity::freshPrivateIdentityWithMentorixIdentifier("t"));
  controller->upsertCourse(course);
  for (const char* s : {"fresh", "stale", "oversize"}) controller->upsertStudent(std::make_shared<MXKStudent>(s));
  auto add = [&](const char* student, const PFData& id) {
    controller->addStudentCertificateAnchorPersistentIDForStudentWithIdentifierCourseIdentifier(
        id, student, course->courseIdentifier());
  };
  add("fresh", addCertificate());
  add("stale", addCertificate(-400 * kDay, 30 * kDay));
  // The long name makes the certificate too large while its dates are good for a year, so a check
  // by date alone does not catch it.
  add("oversize", addCertificate(0, 365 * kDay, "member: " + std::string(300000, 'x')));

  // Computes the report anew on each call, so it can be compared before and after the purge.
  auto expiredNames = [&] {
    auto result = MXKFetchCourseExpirationsOperation::courseExpirationsForCourseIdentifiers(
        *controller, {course->courseIdentifier()});
    EXPECT_EQ(result.size(), 1u);
    EXPECT_FALSE(result.front().second->isCourseExpired());
    std::set<std::string> names;
    for (const auto& student : result.front().second->expiredStudents()) names.insert(student->studentIdentifier());
    return names;
  };
  // Before the purge "oversize" still has a certificate that is valid by date, so only "stale" is
  // reported.
  EXPECT_EQ(expiredNames(), (std::set<std::string>{"stale"}));
  controller->purgeInvalidStudentCertificates();
  // Both swept students now have no certificate at all: expired alike.
  EXPECT_EQ(expiredNames(), (std::set<std::string>{"stale", "oversize"}));
}
