/*
 * Answers a request for a course invitation by assembling one from the catalog: the course's name,
 * description and look, the teacher's name and the certificate of the teacher's active identity.
 * validateRequest checks the type and the identifier that runWithRequest then relies on. A missing
 * course or certificate ends the operation with an error, while a missing teacher name or
 * background does not. The invitation is handed back as the result object.
 */
#include "MentorixKit/classsession/MXKCreateCourseInvitationOperation.h"

#include "MentorixKit/catalog/MXKCatalogOperationSupport.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseBackground.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/catalog/MXKCourseMascot.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/classsession/MXKInvitationHandlerEnvironment.h"
#include "MentorixKit/classsession/MXKLessonaryManager.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/protocol/MXKClassSessionRequests.h"
#include "MentorixKit/protocol/MXKCreateCourseInvitationResultObject.h"
#include "platform/lessonarykit/keychain/LSKCertificate.h"
#include "platform/lessonarykit/values/LSKCourseInvitation.h"
#include "platform/lessonarykit/keychain/LSKIdentity.h"

bool MXKCreateCourseInvitationOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request,
                                                         PFErrorRef* error) {
  auto create = mxk_validatedRequest<MXKCreateCourseInvitationRequest>(request, error);
  // The && matters: `create` is null when the type check fails, and is then not dereferenced.
  return create && mxk_requireField(create->groupIdentifier() != nullptr, "request.groupIdentifier", error);
}

// Gives a list of one entry, or an empty list for a null certificate. runWithRequest has already
// turned null away before it calls this.
std::vector<PFData> MXKCreateCourseInvitationOperation::anchorCertificateDatasWithCertificate(
    const std::shared_ptr<LSKCertificate>& certificate) {
  if (!certificate) return {};
  return {certificate->dataRepresentation()};
}

void MXKCreateCourseInvitationOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  // The static cast and the later dereference of `identifier` depend on validateRequest having
  // accepted this request.
  auto create = std::static_pointer_cast<MXKCreateCourseInvitationRequest>(request);
  const auto& identifier = create->groupIdentifier();
  auto hub = mxk_invitationHandlerLessonaryManager();
  auto catalog = hub ? hub->catalogController() : nullptr;
  // Without a hub or catalog no course can be looked up, so the caller gets the course-not-found
  // code here too.
  if (!catalog) return endOperationWithError(MXKError(MXKErrorCodeCourseNotFound));
  // An invitation to a class that is not there would invite nobody into
  // nothing: the caller hears so.
  auto course = catalog->courseWithIdentifier(*identifier);
  if (!course) return endOperationWithError(mxk_courseNotFoundError(*identifier));
  auto teacherIdentifier = catalog->mentorixIdentifier();
  // The teacher is found by the same lookup as a student. If there is none, the invitation goes
  // out without a display name.
  auto teacher = teacherIdentifier ? catalog->studentWithIdentifier(*teacherIdentifier) : nullptr;
  auto session = catalog->credentialAccessSessionForCourseWithIdentifier(identifier);
  // Any gap in the chain of session, identity and certificate ends in a null certificate, so the
  // single check below covers all three.
  auto identity = session ? session->mentorixActiveIdentity() : nullptr;
  auto certificate = identity ? identity->certificate() : nullptr;
  if (!certificate) return endOperationWithError(MXKError(MXKErrorCodeIdentityCertificateNotAvailable));
  auto background = MXKCourseBackground::backgroundForName(course->courseBackgroundName().value_or(""));
  auto result = std::make_shared<MXKCreateCourseInvitationResultObject>();
  result->setInvitation(std::make_shared<LSKCourseInvitation>(
      course->courseIdentifier(), course->courseName(), course->courseDescription(),
      MXKCourseMascot::courseMascotTypeForImageName(course->courseMascotImageName().value_or("")),
      background ? static_cast<std::int64_t>(background->colorType()) : 0,
      teacher ? teacher->displayName() : std::nullopt, anchorCertificateDatasWithCertificate(certificate)));
  endOperationWithResultObject(result);
}
