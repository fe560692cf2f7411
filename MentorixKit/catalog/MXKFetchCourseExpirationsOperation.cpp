/*
 * Works out, for requested classes, whether the teacher's certificate and the students'
 * certificates have expired. validateRequest must accept a request before runWithRequest handles
 * it, since the latter casts and dereferences without checking. The static helper does the work
 * with the controller it is given and returns an ordered list, which runWithRequest turns into a
 * dictionary for the result.
 */
#include "MentorixKit/catalog/MXKFetchCourseExpirationsOperation.h"

#include <algorithm>

#include "MentorixKit/catalog/MXKCatalogOperationSupport.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/catalog/MXKCourseExpiration.h"
#include "MentorixKit/catalog/MXKCourseResultPayloads.h"
#include "MentorixKit/catalog/MXKPersistentIDBackedCredentialAccessSession.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/setup/MXKWhiteboard.h"
#include "MentorixKit/protocol/MXKCourseRequests.h"
#include "MentorixKit/protocol/MXKPreferences.h"
#include "platform/foundation/PFAssert.h"
#include "platform/lessonarykit/keychain/LSKCertificate.h"
#include "platform/lessonarykit/keychain/LSKIdentity.h"

namespace {

// An empty collection counts as all expired; no collection at all as not.
bool allCertificatesExpired(const std::optional<std::vector<std::shared_ptr<LSKCertificate>>>& certificates) {
  if (!certificates) return false;
  // A single valid certificate is enough to clear a student: one valid and one expired gives
  // false.
  return std::none_of(certificates->begin(), certificates->end(),
                      [](const auto& certificate) { return certificate->isTemporallyValid(); });
}

}  // namespace

bool MXKFetchCourseExpirationsOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request,
                                                         PFErrorRef* error) {
  const auto& fetchCourseExpirationsRequest = request;
  PF_PARAMETER_ASSERT(fetchCourseExpirationsRequest);
  auto fetch = mxk_validatedRequest<MXKFetchCourseExpirationsRequest>(request, error);
  // The type check comes first, so the field is read only from a request of the right class.
  return fetch && mxk_requireField(fetch->courseIdentifiers().has_value(),
                                   "fetchCourseExpirationRequest.courseIdentifiers", error);
}

void MXKFetchCourseExpirationsOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  // Relies on validateRequest for both the class of the request and the presence of its
  // identifiers.
  auto fetch = std::static_pointer_cast<MXKFetchCourseExpirationsRequest>(request);
  MXKObjectKeyedDictionary<FWFControlGroupIdentifier, MXKCourseExpiration> expirations;
  for (auto& [identifier, expiration] :
       courseExpirationsForCourseIdentifiers(mxk_daemonCourseCatalogController(), *fetch->courseIdentifiers()))
    expirations.insert_or_assign(identifier, expiration);
  auto result = std::make_shared<MXKFetchCourseExpirationsResultObject>();
  result->setCourseExpirationsByCourseIdentifier(std::move(expirations));
  endOperationWithResultObject(result);
}

std::vector<std::pair<FWFControlGroupIdentifierRef, std::shared_ptr<MXKCourseExpiration>>>
MXKFetchCourseExpirationsOperation::courseExpirationsForCourseIdentifiers(
    MXKCourseCatalogController& controller, const std::vector<FWFControlGroupIdentifierRef>& identifiers) {
  auto preferences = MXK::WB()->service<MXKPreferences>();
  std::vector<std::pair<FWFControlGroupIdentifierRef, std::shared_ptr<MXKCourseExpiration>>> result;
  for (const auto& identifier : identifiers) {
    // A null identifier is treated like an unknown class.
    auto course = identifier ? controller.courseWithIdentifier(*identifier) : nullptr;
    // Skipped classes are missing from the answer altogether, not reported as unexpired.
    if (!course || !course->canExpireStudents()) continue;
    auto session = controller.credentialAccessSessionForCourseWithIdentifier(course->courseIdentifier());
    auto identity = session->mentorixActiveIdentity();
    // No active identity gives a null certificate, which counts as expired below.
    auto teacherCertificate = identity ? identity->certificate() : nullptr;

    std::vector<std::shared_ptr<MXKStudent>> students;
    for (const auto& studentIdentifier : course->studentIdentifiers().value_or(std::vector<std::string>())) {
      if (auto student = controller.studentWithIdentifier(studentIdentifier)) students.push_back(student);
    }

    auto expiration = std::make_shared<MXKCourseExpiration>(course);
    // Any one of three conditions marks the class expired: the preference, a missing certificate
    // or one that is not currently valid.
    expiration->setCourseExpired(preferences->expireAllCourses() || !teacherCertificate ||
                                 !teacherCertificate->isTemporallyValid());
    // The preference bypasses the certificates, so each student with a record is listed.
    if (preferences->expireAllStudents()) {
      expiration->setExpiredStudents(students);
    } else {
      std::vector<std::shared_ptr<MXKStudent>> expired;
      // A class that is not modifiable shares one certificate collection.
      const auto shared = course->isModifiable() ? std::nullopt : session->studentCertificates();
      for (const auto& student : students) {
        // A modifiable class looks up certificates student by student, so results can differ.
        // Otherwise all students are judged by the shared collection and expire together or not at
        // all: three students and two expired shared certificates list all three, while an absent
        // collection lists none.
        auto certificates = course->isModifiable()
                                ? std::optional(session->certificatesForStudentWithIdentifier(student->studentIdentifier()))
                                : shared;
        if (allCertificatesExpired(certificates)) expired.push_back(student);
      }
      expiration->setExpiredStudents(std::move(expired));
    }
    result.emplace_back(course->courseIdentifier(), expiration);
  }
  return result;
}
