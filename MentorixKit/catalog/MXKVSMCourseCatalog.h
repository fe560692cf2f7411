#pragma once
// The read-only mirror of the school directory's classes: a course catalog
// whose certificate anchors and students belong to the directory, so adding
// anchors or removing students here is a programming error, and there is
// nothing of its own to purge.

#include "MentorixKit/catalog/MXKCourseCatalog.h"

class MXKVSMCourseCatalog : public MXKCourseCatalog {
 public:
  MXKVSMCourseCatalog(const PFUUID& organizationUUID, std::string loggingPrefix)
      : MXKCourseCatalog(organizationUUID, std::move(loggingPrefix)) {}
  // The controller stores the mirror like any other catalog, so it decodes
  // under its own class name too.
  explicit MXKVSMCourseCatalog(PFCoder& coder) : MXKCourseCatalog(coder) {}

  void addStudentCertificateAnchorPersistentIDForStudentWithIdentifierCourseIdentifier(
      const PFData& persistentID, const std::string& studentIdentifier,
      const FWFControlGroupIdentifierRef& courseIdentifier) override;
  void removeStudentAndAssociatedCertificatesFromCourse(const std::shared_ptr<MXKStudent>& student,
                                                        const std::shared_ptr<MXKCourse>& course) override;
  void purgeInvalidStudentCertificates() override {}
};
