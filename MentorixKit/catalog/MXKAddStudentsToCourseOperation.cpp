/*
 * Enrols students by merging the requested identifiers with the course's own and saving an edited
 * copy through the catalog controller. Validation guarantees the course identifier and the
 * non-empty student list that the run step dereferences unchecked. The checks that can refuse a
 * request come before the copy is made, so a refusal leaves the course as it was. The request is
 * answered only when the controller reports the update's outcome.
 */
#include "MentorixKit/catalog/MXKAddStudentsToCourseOperation.h"

#include <set>

#include "MentorixKit/catalog/MXKCatalogOperationSupport.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/protocol/MXKCourseRequests.h"
#include "MentorixKit/protocol/MXKStudentRequests.h"
#include "platform/foundation/PFAssert.h"
#include "MentorixKit/catalog/MXKCourseAuxiliaryInfo.h"
#include "MentorixKit/catalog/MXKCourseResultPayloads.h"
#include "MentorixKit/catalog/MXKDeviceGroup.h"
#include "MentorixKit/protocol/MXKPrivateIdentity.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/catalog/MXKStudentResultPayloads.h"
#include "MentorixKit/catalog/MXKActiveClassProviding.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/errors/MXKErrorAdditions.h"
#include "MentorixKit/catalog/MXKWaitForACLToFinishUpdatingOperation.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "MentorixKit/protocol/MXKWaitForVSMConfigurationToPopulateRequest.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTError.h"
#include "platform/lessonarykit/values/LSKCourse.h"
#include "platform/lessonarykit/requests/LSKFetchActiveControlGroupIdentifierRequest.h"
#include "platform/lessonarykit/requests/LSKFetchActiveControlGroupIdentifierResultObject.h"
#include "platform/lessonarykit/requests/LSKFetchCoursesRequest.h"
#include "platform/lessonarykit/requests/LSKFetchCoursesResultObject.h"

bool MXKAddStudentsToCourseOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request,
                                                      PFErrorRef* error) {
  auto add = mxk_validatedRequest<MXKAddStudentsToCourseRequest>(request, error);
  // The chain stops at the first failure: a request of the wrong type leaves `add` null and it is
  // not dereferenced, and the error names the first missing field.
  return add && mxk_requireField(add->courseIdentifier() != nullptr, "request.courseIdentifier", error) &&
         mxk_requireField(add->studentIdentifiers() && !add->studentIdentifiers()->empty(),
                          "request.studentIdentifiers", error);
}

void MXKAddStudentsToCourseOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  auto add = std::static_pointer_cast<MXKAddStudentsToCourseRequest>(request);
  auto& controller = mxk_daemonCourseCatalogController();
  auto course = controller.courseWithIdentifier(*add->courseIdentifier());
  if (!course) return endOperationWithError(mxk_courseNotFoundError(*add->courseIdentifier()));
  if (!course->isModifiable()) return endOperationWithError(mxk_notModifiableError());

  // Outside the school directory a student is enrolled only with a record:
  // an identifier without one could never be taken out again.
  if (!controller.isVSM()) {
    // One unknown identifier refuses the whole request, and no student from it is enrolled. The
    // error names the first unknown one in request order.
    for (const auto& identifier : *add->studentIdentifiers()) {
      if (!controller.studentWithIdentifier(identifier))
        return endOperationWithError(
            MXKErrorWithCodeAndUserInfo(MXKErrorCodeStudentNotFound, {{"Identifier", PFValue(identifier)}}));
    }
  }
  // The set drops duplicates and also sorts. A course with b, a and a request for b, c gives a, b,
  // c, so the earlier order of the list is not kept.
  std::set<std::string> members;
  // A course without a student list counts as having no students.
  for (const auto& identifier : course->studentIdentifiers().value_or(std::vector<std::string>{})) members.insert(identifier);
  for (const auto& identifier : *add->studentIdentifiers()) members.insert(identifier);
  // The edit goes into a copy, so the course object from the controller stays unchanged if the
  // update fails.
  auto edited = course->copy();
  edited->setStudentIdentifiers(std::vector<std::string>(members.begin(), members.end()));

  auto operation = sharedAs<MXKAddStudentsToCourseOperation>();
  // The strong reference keeps this operation alive until the controller answers.
  controller.updateCourseCompletion(edited, [operation](PFErrorRef error) {
    PF_ASSERT_MAIN_THREAD();
    // The operation may have ended while the update ran, for example by being cancelled, and it
    // must not be ended a second time.
    if (!operation->isExecuting()) return;
    if (error) return operation->endOperationWithError(error);
    operation->endOperationWithResultObject(nullptr);
  });
}
