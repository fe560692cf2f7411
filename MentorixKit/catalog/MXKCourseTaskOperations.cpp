/*
 * Handles course requests in two stages: validateRequest rejects a wrong type or bad fields, and
 * runWithRequest then works on the daemon's catalog controller. A fetch answers at once, from a
 * kept reply when nothing it was made from has changed. Create, update and delete check their own
 * conditions first, then hand the change to the controller and end from its completion. Those
 * completions hold the operation alive and do nothing if it is no longer executing.
 */
#include "MentorixKit/catalog/MXKCourseTaskOperations.h"

#include "MentorixKit/catalog/MXKCatalogOperationSupport.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/catalog/MXKCourseResultPayloads.h"
#include "MentorixKit/catalog/MXKLocation.h"
#include "MentorixKit/catalog/MXKLocationProviding.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/protocol/MXKCourseRequests.h"
#include "MentorixKit/protocol/MXKPrivateIdentity.h"
#include "platform/foundation/PFAssert.h"
#include "platform/lessonarykit/values/LSKCourse.h"
#include "platform/lessonarykit/requests/LSKFetchCoursesRequest.h"
#include "platform/lessonarykit/requests/LSKFetchCoursesResultObject.h"
#include "MentorixKit/catalog/MXKCourseAuxiliaryInfo.h"
#include "MentorixKit/catalog/MXKDeviceGroup.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/catalog/MXKStudentResultPayloads.h"
#include "MentorixKit/catalog/MXKActiveClassProviding.h"
#include "MentorixKit/core/errors/MXKErrorAdditions.h"
#include "MentorixKit/catalog/MXKWaitForACLToFinishUpdatingOperation.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTTaskResultObject.h"
#include "MentorixKit/protocol/MXKStudentRequests.h"
#include "MentorixKit/protocol/MXKWaitForVSMConfigurationToPopulateRequest.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTError.h"
#include "platform/lessonarykit/requests/LSKFetchActiveControlGroupIdentifierRequest.h"
#include "platform/lessonarykit/requests/LSKFetchActiveControlGroupIdentifierResultObject.h"

namespace {

// Two absent values are equal, but an absent value and an empty string are not.
bool sameOptional(const std::optional<std::string>& a, const std::optional<std::string>& b) { return a == b; }

// The answer to a fetch of every class, kept with what it was made from: it
// is handed out (and its archive, made once, sent) until the catalogs
// change. Main thread.
struct KeptCoursesAnswer {
  // Compared by address and not dereferenced; it tells which controller the answer came from.
  const MXKCourseCatalogController* controller = nullptr;
  std::uint64_t version = 0;
  bool frameworkForm = false;
  bool supportsClassCreation = false;
  bool VSM = false;
  bool subtitles = false;
  std::optional<std::string> organizationName;
  // Null until a full fetch has filled the slot; a freshly made key also leaves it null.
  std::shared_ptr<KXTTaskResultObject> result;

  // Call this on the kept answer with the fresh key as argument: the result test applies to this
  // side alone, and an unfilled slot matches nothing.
  bool matches(const KeptCoursesAnswer& other) const {
    return result && controller == other.controller && version == other.version &&
           frameworkForm == other.frameworkForm && supportsClassCreation == other.supportsClassCreation &&
           VSM == other.VSM && subtitles == other.subtitles && organizationName == other.organizationName;
  }
};

// One slot for each reply form, so requests alternating between the two forms do not push out each
// other's answer.
KeptCoursesAnswer& keptCoursesAnswer(bool frameworkForm) {
  static KeptCoursesAnswer answers[2];
  return answers[frameworkForm ? 1 : 0];
}

// Collects every controller value the replies use besides the courses, which the version stands
// for. A reply that starts using another value needs it here and in matches(), or a stale answer
// could be served unless the version covers that value.
KeptCoursesAnswer currentCoursesAnswerKey(const MXKCourseCatalogController& controller, bool frameworkForm) {
  KeptCoursesAnswer key;
  key.controller = &controller;
  key.version = controller.catalogVersion();
  key.frameworkForm = frameworkForm;
  key.supportsClassCreation = controller.supportsClassCreation();
  key.VSM = controller.isVSM();
  key.subtitles = controller.hasCourseSubtitles();
  key.organizationName = controller.organizationName();
  return key;
}

}  // namespace

bool MXKFetchCoursesOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
  // The base check runs first; after it, either of two unrelated request types is accepted, which
  // is why the single-type helper used by the other handlers does not fit.
  if (!KXTTaskOperation::validateRequest(request, error)) return false;
  if (std::dynamic_pointer_cast<MXKFetchCoursesRequest>(request) || std::dynamic_pointer_cast<LSKFetchCoursesRequest>(request))
    return true;
  return PFSetError(error, LSKInvalidParameterError("request"));
}

void MXKFetchCoursesOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  auto& controller = mxk_daemonCourseCatalogController();
  const bool frameworkForm = std::dynamic_pointer_cast<LSKFetchCoursesRequest>(request) != nullptr;
  auto fetch = std::dynamic_pointer_cast<MXKFetchCoursesRequest>(request);
  // The order matters: fetch is null for the framework's request, and the first operand keeps it
  // from being dereferenced. A missing identifier list means every course, while an empty list is
  // a request for none and gives an empty dictionary.
  const bool everyCourse = frameworkForm || !fetch->courseIdentifiers();
  // Read before the courses are, so if the version moved while the answer was being built, the
  // kept answer would count as outdated rather than current.
  KeptCoursesAnswer key = currentCoursesAnswerKey(controller, frameworkForm);
  if (everyCourse) {
    auto& kept = keptCoursesAnswer(frameworkForm);
    // The same result object is handed to successive fetches, so it must not be changed once it
    // has been kept.
    if (kept.matches(key)) return endOperationWithResultObject(kept.result);
  }
  // Stores full answers only, since one for chosen identifiers would be wrong for the next caller.
  // It moves from key, so it may run at most once per request.
  const auto keep = [&](std::shared_ptr<KXTTaskResultObject> result) {
    if (!everyCourse) return;
    result->setKeepsArchive(true);
    key.result = std::move(result);
    keptCoursesAnswer(frameworkForm) = std::move(key);
  };
  if (frameworkForm) {
    auto result = std::make_shared<LSKFetchCoursesResultObject>();
    result->setCourses(controller.lskCourses());
    keep(result);
    return endOperationWithResultObject(result);
  }
  MXKObjectKeyedDictionary<FWFControlGroupIdentifier, MXKCourse> coursesByIdentifier;
  if (const auto& identifiers = fetch->courseIdentifiers()) {
    for (const auto& identifier : *identifiers) {
      // Null and unknown identifiers are skipped without an error, and repeats collapse onto one
      // key. Asking for A, A and an unknown B returns a dictionary with A alone.
      if (!identifier) continue;
      if (auto course = controller.courseWithIdentifier(*identifier)) coursesByIdentifier.insert_or_assign(identifier, course);
    }
  } else {
    // A course without an identifier has no key to be stored under and is left out.
    for (const auto& course : controller.courses())
      if (course->courseIdentifier()) coursesByIdentifier.insert_or_assign(course->courseIdentifier(), course);
  }
  auto result = std::make_shared<MXKFetchCoursesResultObject>();
  result->setCoursesByIdentifier(std::move(coursesByIdentifier));
  result->setSupportsClassCreation(controller.supportsClassCreation());
  // Both this flag and setVSM below come from isVSM(), so the single VSM entry in the key covers
  // them.
  result->setRequireLocationForCourses(controller.isVSM());
  result->setCourseSubtitles(controller.hasCourseSubtitles());
  result->setVSM(controller.isVSM());
  result->setOrganizationName(controller.organizationName());
  // Comes before the operation ends, so that the archive flag is already set when the result is
  // handed over.
  keep(result);
  endOperationWithResultObject(result);
}

bool MXKCreateCourseOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
  // The chain stops at the first check that fails, so the error describes that field. The name has
  // its own presence check; the other fields have none.
  auto create = mxk_validatedRequest<MXKCreateCourseRequest>(request, error);
  // A class needs a name it can be shown by.
  return create && mxk_requireField(create->courseName().has_value(), "request.courseName", error) &&
         mxk_requireValidText(create->courseName(), "request.courseName", error, false) &&
         mxk_requireValidText(create->courseSubtitle(), "request.courseSubtitle", error) &&
         mxk_requireValidText(create->courseDescription(), "request.courseDescription", error) &&
         mxk_requireValidText(create->courseBackgroundName(), "request.courseBackgroundName", error) &&
         mxk_requireValidText(create->courseMascotImageName(), "request.courseMascotImageName", error) &&
         mxk_requireValidText(create->locationIdentifier(), "request.locationIdentifier", error);
}

void MXKCreateCourseOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  auto create = std::static_pointer_cast<MXKCreateCourseRequest>(request);
  auto& controller = mxk_daemonCourseCatalogController();
  PFErrorRef error;
  auto identifier = controller.nextAvailableCourseIdentifier(&error);
  // Falls back to a general error, so that a failure without details still ends the operation with
  // an error.
  if (!identifier) return endOperationWithError(error ? error : MXKError(MXKErrorCodeUnknown));

  // The owner starts as the daemon's own teacher and is replaced by the first one in the request:
  // teachers [T1, T2] give T1, while a missing or empty list keeps the default. This affects only
  // the private identity; the course stores the teacher list as sent.
  std::optional<std::string> owner = controller.mentorixIdentifier();
  if (const auto& teachers = create->mentorixIdentifiers(); teachers && !teachers->empty()) owner = teachers->front();

  auto course = std::make_shared<MXKCourse>(identifier, std::string());
  course->setCourseName(create->courseName());
  course->setCourseSubtitle(create->courseSubtitle());
  course->setCourseDescription(create->courseDescription());
  course->setCourseBackgroundName(create->courseBackgroundName());
  course->setCourseMascotImageName(create->courseMascotImageName());
  course->setMentorixIdentifiers(create->mentorixIdentifiers());
  course->setStudentIdentifiers(create->studentIdentifiers());
  course->setLoggingPrefix(controller.newCourseLoggingPrefix());
  // One flag sets three properties together. With VSM the course gets add type 2, does not expire
  // students and sends certificates over the relay; without it, add type 1, expiry on and no
  // relay.
  bool VSM = controller.isVSM();
  course->setStudentAddType(VSM ? 2 : 1);
  course->setExpireStudents(!VSM);
  course->setTransportCertificatesOverRelayon(VSM);
  if (owner) course->setPrivateIdentity(MXKPrivateIdentity::freshPrivateIdentityWithMentorixIdentifier(*owner));

  auto result = std::make_shared<MXKCreateCourseResultObject>();
  // The result shares the course object with the code below, so a location set afterwards is part
  // of the answer too.
  result->setCourse(course);

  // Resolved before the course is handed to the controller, so an unknown location fails with
  // nothing added. Having no provider counts as not found; a request without a location skips the
  // whole step.
  if (const auto& wanted = create->locationIdentifier()) {
    std::shared_ptr<MXKLocation> match;
    if (auto provider = controller.locationProvider()) {
      for (const auto& location : provider->locations()) {
        if (location && location->identifier() == *wanted) {
          match = location;
          break;
        }
      }
    }
    if (!match) return endOperationWithError(MXKError(MXKErrorCodeLocationNotFound));
    course->setLocation(match);
  }

  // The completion captures this shared pointer, which keeps the operation alive until the
  // controller answers.
  auto operation = sharedAs<MXKCreateCourseOperation>();
  controller.addCourseCompletion(course, [operation, result](PFErrorRef error) {
    PF_ASSERT_MAIN_THREAD();
    // The operation may have stopped executing while the controller worked; returning here avoids
    // ending it twice.
    if (!operation->isExecuting()) return;
    if (error) return operation->endOperationWithError(error);
    operation->endOperationWithResultObject(result);
  });
}

bool MXKUpdateCourseOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
  auto update = mxk_validatedRequest<MXKUpdateCourseRequest>(request, error);
  // The identifier is the only field checked for presence, because a field left out of an update
  // means "no change".
  return update && mxk_requireField(update->courseIdentifier() != nullptr, "request.courseIdentifier", error) &&
         mxk_requireValidText(update->courseName(), "request.courseName", error, false) &&
         mxk_requireValidText(update->courseSubtitle(), "request.courseSubtitle", error) &&
         mxk_requireValidText(update->courseDescription(), "request.courseDescription", error) &&
         mxk_requireValidText(update->courseBackgroundName(), "request.courseBackgroundName", error) &&
         mxk_requireValidText(update->courseMascotImageName(), "request.courseMascotImageName", error);
}

void MXKUpdateCourseOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  auto update = std::static_pointer_cast<MXKUpdateCourseRequest>(request);
  auto& controller = mxk_daemonCourseCatalogController();
  auto stored = controller.courseWithIdentifier(*update->courseIdentifier());
  if (!stored) return endOperationWithError(mxk_courseNotFoundError(*update->courseIdentifier()));

  // Editing a copy leaves the stored course intact for the comparison below, and untouched if the
  // update is refused.
  auto edited = stored->copy();
  if (update->courseName()) edited->setCourseName(update->courseName());
  if (update->courseSubtitle()) edited->setCourseSubtitle(update->courseSubtitle());
  if (update->courseDescription()) edited->setCourseDescription(update->courseDescription());
  if (update->courseBackgroundName()) edited->setCourseBackgroundName(update->courseBackgroundName());
  if (update->courseMascotImageName()) edited->setCourseMascotImageName(update->courseMascotImageName());
  // An empty teacher list is treated like a missing one, so an update cannot remove all teachers.
  if (const auto& teachers = update->mentorixIdentifiers(); teachers && !teachers->empty())
    edited->setMentorixIdentifiers(teachers);

  // Compares the outcome, not which fields were sent: for a locked course named "Math", resending
  // "Math" with a new subtitle passes, while "Algebra" is refused. Background and mascot may
  // change if their own flags allow it. The name test also needs a stored name, so a locked course
  // without one refuses every update.
  if (!stored->isModifiable()) {
    bool allowed =
        (sameOptional(edited->courseBackgroundName(), stored->courseBackgroundName()) || stored->isBackgroundModifiable()) &&
        (sameOptional(edited->courseMascotImageName(), stored->courseMascotImageName()) || stored->isMascotModifiable()) &&
        sameOptional(edited->courseDescription(), stored->courseDescription()) &&
        stored->courseName() && edited->courseName() == stored->courseName() &&
        PFObjectsEqual(edited->courseIdentifier(), stored->courseIdentifier()) &&
        // The subtitle and the teachers may change on any course.
        edited->isModifiable() == stored->isModifiable();
    if (!allowed) return endOperationWithError(mxk_notModifiableError());
  }

  auto operation = sharedAs<MXKUpdateCourseOperation>();
  controller.updateCourseCompletion(edited, [operation](PFErrorRef error) {
    PF_ASSERT_MAIN_THREAD();
    if (!operation->isExecuting()) return;
    if (error) return operation->endOperationWithError(error);
    // Success carries no payload; the requester learns only that the update went through.
    operation->endOperationWithResultObject(nullptr);
  });
}

bool MXKDeleteCourseOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
  auto remove = mxk_validatedRequest<MXKDeleteCourseRequest>(request, error);
  return remove && mxk_requireField(remove->courseIdentifier() != nullptr, "request.courseIdentifier", error);
}

void MXKDeleteCourseOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  auto remove = std::static_pointer_cast<MXKDeleteCourseRequest>(request);
  auto& controller = mxk_daemonCourseCatalogController();
  auto course = controller.courseWithIdentifier(*remove->courseIdentifier());
  if (!course) return endOperationWithError(mxk_courseNotFoundError(*remove->courseIdentifier()));
  // Tested on the stored course before the controller is called, so a refused deletion changes
  // nothing.
  if (!course->isModifiable()) return endOperationWithError(mxk_notModifiableError());
  auto operation = sharedAs<MXKDeleteCourseOperation>();
  controller.removeCourseCompletion(course, [operation](PFErrorRef error) {
    PF_ASSERT_MAIN_THREAD();
    // As in create and update, a late completion must not end an operation that has already
    // finished.
    if (!operation->isExecuting()) return;
    if (error) return operation->endOperationWithError(error);
    operation->endOperationWithResultObject(nullptr);
  });
}
