/*
 * Creates a test student with two certificates and enrols it in an existing course. The request is
 * validated first, then the course is looked up and checked, and only then are the certificates
 * made, since they are the first thing written. The student, the changed course and the
 * certificates' persistent IDs go to the catalog in one set of changes. Until that set succeeds
 * the operation itself has to discard the certificates it made, so each failure path after the
 * first certificate does so.
 */
#include "MentorixKit/catalog/MXKInjectBloatedStudentOperation.h"

#include "MentorixKit/catalog/MXKCatalogOperationSupport.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/catalog/MXKInjectBloatedStudentRequest.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFUUID.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/keychain/LSKIdentityConfiguration.h"
#include "platform/lessonarykit/keychain/LSKKeychainProvider.h"

namespace {

// Eight bytes with the trailing blank, so the largest allowed count of 65536 gives a prefix of
// 524288 bytes.
constexpr const char* kMemberPrefix = "member: ";
constexpr const char* kAccessGroup = "com.vorel.lessonary";

std::string repeated(const std::string& text, std::uint64_t count) {
  std::string result;
  result.reserve(text.size() * count);
  for (std::uint64_t i = 0; i < count; ++i) result += text;
  return result;
}

// What peers expect for a certificate that could not be made.
PFErrorRef certificateFailedError() { return LSKErrorWithCodeAndUserInfo(LSKErrorFileCopyFailed); }

}  // namespace

bool MXKInjectBloatedStudentOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request,
                                                       PFErrorRef* error) {
  auto inject = mxk_validatedRequest<MXKInjectBloatedStudentRequest>(request, error);
  // The checks stop at the first failure, so the error names one field, and a request of the wrong
  // type is never dereferenced. The upper bound also limits the memory that repeated() reserves.
  return inject && mxk_requireField(inject->courseIdentifier() != nullptr, "request.courseIdentifier", error) &&
         mxk_requireField(inject->prefixCount() != 0 && inject->prefixCount() <= kMaximumPrefixCount,
                          "request.prefixCount", error);
}

void MXKInjectBloatedStudentOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  // The unchecked cast and the dereferenced course identifier rely on validateRequest having
  // accepted this request.
  auto inject = std::static_pointer_cast<MXKInjectBloatedStudentRequest>(request);
  auto& controller = mxk_daemonCourseCatalogController();
  auto course = controller.courseWithIdentifier(*inject->courseIdentifier());
  if (!course) return endOperationWithError(mxk_courseNotFoundError(*inject->courseIdentifier()));
  // A managed or directory class is not the teacher's to change, not even
  // for a test student.
  if (!course->isModifiable()) return endOperationWithError(mxk_notModifiableError());

  const std::string studentIdentifier = PFUUID::UUID().UUIDString();
  const std::string bloatedPrefix = repeated(kMemberPrefix, inject->prefixCount());
  const auto options = inject->options();
  // Mixing a std::string with a character pointer makes the conditional yield a temporary string,
  // which the const reference keeps alive to the end of the method. Options of 1 lengthen only the
  // staged name, 2 only the active one, 3 both and 0 neither.
  const std::string& activePrefix = (options & kActiveCertificateBloated) ? bloatedPrefix : kMemberPrefix;
  const std::string& stagedPrefix = (options & kStagedCertificateBloated) ? bloatedPrefix : kMemberPrefix;
  // Each name gets a UUID of its own, so the active and staged names differ even when their
  // prefixes are the same.
  const std::string activeCommonName =
      PFFormat("%@%@ %@", activePrefix, studentIdentifier, PFUUID::UUID().UUIDString());
  const std::string stagedCommonName =
      PFFormat("%@%@ %@", stagedPrefix, studentIdentifier, PFUUID::UUID().UUIDString());

  auto activePersistentID = makeCertificatePersistentIDWithCommonName(activeCommonName);
  if (!activePersistentID) return endOperationWithError(certificateFailedError());
  auto stagedPersistentID = makeCertificatePersistentIDWithCommonName(stagedCommonName);
  if (!stagedPersistentID) {
    // Nothing refers to the active certificate yet: a failed request leaves
    // no item behind.
    LSKKeychainProvider::sharedProvider().keychain()->discardItemWithPersistentID(*activePersistentID);
    return endOperationWithError(certificateFailedError());
  }

  auto student = std::make_shared<MXKStudent>(studentIdentifier);
  student->setGivenName(PFFormat("Bloated: %@", studentIdentifier));

  auto edited = course->copy();
  // The new member is added to the copy's list, and a course without a list gets one holding just
  // this student.
  auto members = edited->studentIdentifiers().value_or(std::vector<std::string>{});
  members.push_back(studentIdentifier);
  edited->setStudentIdentifiers(std::move(members));

  auto result = std::make_shared<MXKInjectBloatedStudentResultObject>();
  result->setStudent(student);
  result->setActiveCertificateCommonName(activeCommonName);
  result->setStagedCertificateCommonName(stagedCommonName);
  auto answer = mxk_endingCompletion(sharedAs<MXKInjectBloatedStudentOperation>(), result);
  controller.performChanges(
      [&] {
        controller.upsertStudent(student);
        controller.upsertCourse(edited);
        controller.setStudentCertificateAnchorPersistentIDsForStudentWithIdentifierCourseIdentifier(
            MXKPersistentIDSet{*activePersistentID, *stagedPersistentID}, studentIdentifier, edited->courseIdentifier());
      },
      [answer, active = *activePersistentID, staged = *stagedPersistentID](PFErrorRef error) {
        if (error) {
          // The catalog never held the student: its certificates go too.
          auto keychain = LSKKeychainProvider::sharedProvider().keychain();
          keychain->discardItemWithPersistentID(active);
          keychain->discardItemWithPersistentID(staged);
        }
        // Answering comes after the clean-up, so a requester told of a failure does not find the
        // certificates still waiting to be discarded.
        answer(error);
      });
}

// Both certificates are made through this method, so an override that fails on its second call
// exercises the discarding of the first. A failure to make the identity returns before anything is
// added to the access group.
std::optional<PFData> MXKInjectBloatedStudentOperation::makeCertificatePersistentIDWithCommonName(
    const std::string& commonName) {
  auto keychain = LSKKeychainProvider::sharedProvider().keychain();
  auto identity = keychain->makeIdentityWithConfiguration(LSKIdentityConfiguration(commonName));
  if (!identity) return std::nullopt;
  return keychain->addCertificateToAccessGroup(*identity->certificate(), kAccessGroup);
}
