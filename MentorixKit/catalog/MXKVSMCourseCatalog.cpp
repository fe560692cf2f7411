/*
 * Overrides two changes that other course catalogs allow with assertions that fail on every call,
 * whatever the arguments.
 */
#include "MentorixKit/catalog/MXKVSMCourseCatalog.h"

#include "platform/foundation/PFAssert.h"

PF_REGISTER_CLASS(MXKVSMCourseCatalog, MXKCourseCatalog);

void MXKVSMCourseCatalog::addStudentCertificateAnchorPersistentIDForStudentWithIdentifierCourseIdentifier(
    const PFData&, const std::string&, const FWFControlGroupIdentifierRef&) {
  // The arguments are unnamed because nothing is done with them: neither override passes the call
  // on to the base class.
  PF_ASSERT(false, "Should not attempt to add persistent IDs to an VSM course catalog");
}

void MXKVSMCourseCatalog::removeStudentAndAssociatedCertificatesFromCourse(const std::shared_ptr<MXKStudent>&,
                                                                           const std::shared_ptr<MXKCourse>&) {
  PF_ASSERT(false, "Should not attempt to remove a student from an VSM class");
}
