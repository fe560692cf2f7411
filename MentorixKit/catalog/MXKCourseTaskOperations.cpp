#include "MentorixKit/catalog/MXKCourseTaskOperations.h"

#include <set>

#include "MentorixKit/catalog/MXKCatalogOperationSupport.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseAuxiliaryInfo.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/catalog/MXKCourseResultPayloads.h"
#include "MentorixKit/catalog/MXKDeviceGroup.h"
#include "MentorixKit/protocol/MXKPrivateIdentity.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/catalog/MXKStudentResultPayloads.h"
#include "MentorixKit/catalog/MXKActiveClassProviding.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/errors/MXKErrorAdditions.h"
#include "MentorixKit/catalog/MXKWaitForACLToFinishUpdatingOperation.h"
#include "platform/foundation/PFLogger.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "MentorixKit/protocol/MXKCourseRequests.h"
#include "MentorixKit/protocol/MXKStudentRequests.h"
#include "MentorixKit/protocol/MXKWaitForVSMConfigurationToPopulateRequest.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTError.h"
#include "platform/lessonarykit/LSKCourse.h"
#include "platform/lessonarykit/LSKFetchActiveControlGroupIdentifierRequest.h"
#include "platform/lessonarykit/LSKFetchActiveControlGroupIdentifierResultObject.h"
#include "platform/lessonarykit/LSKFetchCoursesRequest.h"
#include "platform/lessonarykit/LSKFetchCoursesResultObject.h"

namespace {

const PFLogger& logger() {
  static const PFLogger log("com.vorel.lessonary", "General");
  return log;
}

template <class Operation>
void endWhenCancelled(const std::shared_ptr<Operation>& operation) {
  PFRunLoop::main().performBlock([operation] {
    if (operation->isExecuting()) operation->endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled));
  });
}

bool sameOptional(const std::optional<std::string>& a, const std::optional<std::string>& b) { return a == b; }

}  // namespace

// --- Fetch courses ---

bool MXKFetchCoursesOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
  if (!KXTTaskOperation::validateRequest(request, error)) return false;
  if (std::dynamic_pointer_cast<MXKFetchCoursesRequest>(request) || std::dynamic_pointer_cast<LSKFetchCoursesRequest>(request))
    return true;
  return PFSetError(error, LSKInvalidParameterError("request"));
}

void MXKFetchCoursesOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  auto& controller = mxk_daemonCourseCatalogController();
  if (std::dynamic_pointer_cast<LSKFetchCoursesRequest>(request)) {
    std::vector<std::shared_ptr<LSKCourse>> courses;
    for (const auto& course : controller.courses()) {
      auto lskCourse = std::make_shared<LSKCourse>(course->courseIdentifier(), controller.targetCatalogType());
      lskCourse->setName(course->courseName());
      lskCourse->setCourseDescription(course->courseDescription());
      courses.push_back(std::move(lskCourse));
    }
    auto result = std::make_shared<LSKFetchCoursesResultObject>();
    result->setCourses(std::move(courses));
    return endOperationWithResultObject(result);
  }
  auto fetch = std::static_pointer_cast<MXKFetchCoursesRequest>(request);
  MXKObjectKeyedDictionary<FWFControlGroupIdentifier, MXKCourse> coursesByIdentifier;
  if (const auto& identifiers = fetch->courseIdentifiers()) {
    for (const auto& identifier : *identifiers) {
      if (!identifier) continue;
      if (auto course = controller.courseWithIdentifier(*identifier)) coursesByIdentifier.insert_or_assign(identifier, course);
    }
  } else {
    for (const auto& course : controller.courses())
      if (course->courseIdentifier()) coursesByIdentifier.insert_or_assign(course->courseIdentifier(), course);
  }
  auto result = std::make_shared<MXKFetchCoursesResultObject>();
  result->setCoursesByIdentifier(std::move(coursesByIdentifier));
  result->setSupportsClassCreation(controller.supportsClassCreation());
  result->setRequireLocationForCourses(controller.isVSM());
  result->setCourseSubtitles(controller.hasCourseSubtitles());
  result->setVSM(controller.isVSM());
  // The organization's name is the directory's; this catalog keeps none.
  endOperationWithResultObject(result);
}

// --- Create course ---

bool MXKCreateCourseOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
  auto create = mxk_validatedRequest<MXKCreateCourseRequest>(request, error);
  return create && mxk_requireField(create->courseName().has_value(), "request.courseName", error);
}

void MXKCreateCourseOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  auto create = std::static_pointer_cast<MXKCreateCourseRequest>(request);
  auto& controller = mxk_daemonCourseCatalogController();
  PFErrorRef error;
  auto identifier = controller.nextAvailableCourseIdentifier(&error);
  if (!identifier) return endOperationWithError(error ? error : MXKError(MXKErrorCodeUnknown));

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
  bool VSM = controller.isVSM();
  course->setStudentAddType(VSM ? 2 : 1);
  course->setExpireStudents(!VSM);
  course->setTransportCertificatesOverRelayon(VSM);
  if (owner) course->setPrivateIdentity(MXKPrivateIdentity::freshPrivateIdentityWithMentorixIdentifier(*owner));

  auto result = std::make_shared<MXKCreateCourseResultObject>();
  result->setCourse(course);

  if (create->locationIdentifier()) {
    // The school directory's locations are not reachable from this catalog
    // controller, so no location can match.
    return endOperationWithError(MXKError(MXKErrorCodeLocationNotFound));
  }

  auto operation = self<MXKCreateCourseOperation>();
  controller.addCourseCompletion(course, [operation, result](PFErrorRef error) {
    PF_ASSERT_MAIN_THREAD();
    if (!operation->isExecuting()) return;
    if (error) return operation->endOperationWithError(error);
    operation->endOperationWithResultObject(result);
  });
}

// --- Update course ---

bool MXKUpdateCourseOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
  auto update = mxk_validatedRequest<MXKUpdateCourseRequest>(request, error);
  return update && mxk_requireField(update->courseIdentifier() != nullptr, "request.courseIdentifier", error);
}

void MXKUpdateCourseOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  auto update = std::static_pointer_cast<MXKUpdateCourseRequest>(request);
  auto& controller = mxk_daemonCourseCatalogController();
  auto stored = controller.courseWithIdentifier(*update->courseIdentifier());
  if (!stored) return endOperationWithError(mxk_courseNotFoundError(*update->courseIdentifier()));

  auto edited = stored->copy();
  if (update->courseName()) edited->setCourseName(update->courseName());
  if (update->courseSubtitle()) edited->setCourseSubtitle(update->courseSubtitle());
  if (update->courseDescription()) edited->setCourseDescription(update->courseDescription());
  if (update->courseBackgroundName()) edited->setCourseBackgroundName(update->courseBackgroundName());
  if (update->courseMascotImageName()) edited->setCourseMascotImageName(update->courseMascotImageName());
  if (const auto& teachers = update->mentorixIdentifiers(); teachers && !teachers->empty())
    edited->setMentorixIdentifiers(teachers);

  if (!stored->isModifiable()) {
    bool allowed =
        (sameOptional(edited->courseBackgroundName(), stored->courseBackgroundName()) || stored->isBackgroundModifiable()) &&
        (sameOptional(edited->courseMascotImageName(), stored->courseMascotImageName()) || stored->isMascotModifiable()) &&
        sameOptional(edited->courseDescription(), stored->courseDescription()) &&
        stored->courseName() && edited->courseName() == stored->courseName() &&
        PFObjectsEqual(edited->courseIdentifier(), stored->courseIdentifier()) &&
        edited->isModifiable() == stored->isModifiable() &&
        // The teachers of a managed course come from its administrator.
        edited->mentorixIdentifiers() == stored->mentorixIdentifiers();
    if (!allowed) return endOperationWithError(mxk_notModifiableError());
  }

  auto operation = self<MXKUpdateCourseOperation>();
  controller.updateCourseCompletion(edited, [operation](PFErrorRef error) {
    PF_ASSERT_MAIN_THREAD();
    if (!operation->isExecuting()) return;
    if (error) return operation->endOperationWithError(error);
    operation->endOperationWithResultObject(nullptr);
  });
}

// --- Delete course ---

bool MXKDeleteCourseOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
  auto remove = mxk_validatedRequest<MXKDeleteCourseRequest>(request, error);
  return remove && mxk_requireField(remove->courseIdentifier() != nullptr, "request.courseIdentifier", error);
}

void MXKDeleteCourseOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  auto remove = std::static_pointer_cast<MXKDeleteCourseRequest>(request);
  auto& controller = mxk_daemonCourseCatalogController();
  auto course = controller.courseWithIdentifier(*remove->courseIdentifier());
  if (!course) return endOperationWithError(mxk_courseNotFoundError(*remove->courseIdentifier()));
  if (!course->isModifiable()) return endOperationWithError(mxk_notModifiableError());
  auto operation = self<MXKDeleteCourseOperation>();
  controller.removeCourseCompletion(course, [operation](PFErrorRef error) {
    PF_ASSERT_MAIN_THREAD();
    if (!operation->isExecuting()) return;
    if (error) return operation->endOperationWithError(error);
    operation->endOperationWithResultObject(nullptr);
  });
}

// --- Active course ---

bool MXKFetchActiveCourseIdentifierOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request,
                                                              PFErrorRef* error) {
  if (!KXTTaskOperation::validateRequest(request, error)) return false;
  if (std::dynamic_pointer_cast<MXKFetchActiveControlGroupIdentifierRequest>(request) ||
      std::dynamic_pointer_cast<LSKFetchActiveControlGroupIdentifierRequest>(request))
    return true;
  return PFSetError(error, LSKInvalidParameterError("request"));
}

void MXKFetchActiveCourseIdentifierOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  const auto& active = mxk_daemonActiveClass().activeCourseIdentifier();
  if (std::dynamic_pointer_cast<MXKFetchActiveControlGroupIdentifierRequest>(request)) {
    auto result = std::make_shared<MXKFetchActiveControlGroupIdentifierResultObject>();
    result->setGroupIdentifier(active);
    return endOperationWithResultObject(result);
  }
  auto result = std::make_shared<LSKFetchActiveControlGroupIdentifierResultObject>();
  result->setGroupIdentifier(active);
  endOperationWithResultObject(result);
}

bool MXKSetActiveCourseIdentifierOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request,
                                                            PFErrorRef* error) {
  return mxk_validatedRequest<MXKSetActiveControlGroupRequest>(request, error) != nullptr;
}

void MXKSetActiveCourseIdentifierOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>&) {
  auto reporter = mxk_daemonCourseCatalogController().ACLUpdateStatusReporter();
  if (!reporter) return setActiveCourse();
  auto wait = std::make_shared<MXKWaitForACLToFinishUpdatingOperation>(reporter);
  waitForACLToFinishUpdatingOperation_ = wait;
  std::weak_ptr<MXKSetActiveCourseIdentifierOperation> weakSelf = self<MXKSetActiveCourseIdentifierOperation>();
  wait->addTargetSelectorForOperationEvents(
      shared_from_this(),
      [weakSelf](const std::shared_ptr<KXTOperation>& finished) {
        auto operation = weakSelf.lock();
        if (!operation || !operation->isExecuting()) return;
        if (finished->error())
          logger().error("Wait for ACL to finish updating operation failed: %{public}@",
                         mxk_verboseDescription(finished->error()));
        operation->setActiveCourse();
      },
      KXTOperationEventFinished);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(wait);
}

void MXKSetActiveCourseIdentifierOperation::setActiveCourse() {
  auto set = std::static_pointer_cast<MXKSetActiveControlGroupRequest>(request());
  PFErrorRef error;
  if (!mxk_daemonActiveClass().setActiveCourseIdentifier(set->groupIdentifier(), &error))
    return endOperationWithError(error);
  endOperationWithResultObject(nullptr);
}

void MXKSetActiveCourseIdentifierOperation::didCancel() {
  MXKMentorixTaskOperation::didCancel();
  auto operation = self<MXKSetActiveCourseIdentifierOperation>();
  PFRunLoop::main().performBlock([operation] {
    if (operation->waitForACLToFinishUpdatingOperation_) operation->waitForACLToFinishUpdatingOperation_->cancel();
  });
}

// --- Teachers ---

bool MXKFetchMentorixsOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
  return mxk_validatedRequest<MXKFetchMentorixsRequest>(request, error) != nullptr;
}

void MXKFetchMentorixsOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>&) {
  auto& controller = mxk_daemonCourseCatalogController();
  std::weak_ptr<MXKFetchMentorixsOperation> weakSelf = self<MXKFetchMentorixsOperation>();
  // The controller announces its populated state under this key; observing
  // it is what makes a pending fetch end when the directory data arrives.
  observation_ = controller.addObserver("hasPopulatedVSMData", 0, [weakSelf](const PFKeyValueChange&) {
    if (auto operation = weakSelf.lock()) operation->checkIfReady();
  });
  observing_ = true;
  checkIfReady();
}

void MXKFetchMentorixsOperation::checkIfReady() {
  PF_ASSERT_MAIN_THREAD();
  if (!isExecuting()) return;
  auto& controller = mxk_daemonCourseCatalogController();
  if (!controller.hasPopulatedVSMData()) return;

  auto fetch = std::static_pointer_cast<MXKFetchMentorixsRequest>(request());
  std::vector<std::shared_ptr<MXKCourse>> courses;
  if (fetch->courseIdentifier()) {
    if (auto course = controller.courseWithIdentifier(*fetch->courseIdentifier())) courses.push_back(course);
  } else {
    courses = controller.courses();
  }
  std::set<std::string> identifiers;
  for (const auto& course : courses)
    for (const auto& identifier : course->mentorixIdentifiers().value_or(std::vector<std::string>{}))
      identifiers.insert(identifier);
  auto own = controller.mentorixIdentifier();
  if (own) identifiers.insert(*own);

  auto result = std::make_shared<MXKFetchMentorixsResultObject>();
  if (own) result->setCurrentMentorix(controller.studentWithIdentifier(*own));
  std::vector<std::shared_ptr<MXKStudent>> all;
  for (const auto& identifier : identifiers)
    if (auto record = controller.studentWithIdentifier(identifier)) all.push_back(std::move(record));
  result->setAllMentorixs(std::move(all));
  endOperationWithResultObject(result);
}

void MXKFetchMentorixsOperation::didCancel() {
  MXKMentorixTaskOperation::didCancel();
  endWhenCancelled(self<MXKFetchMentorixsOperation>());
}

void MXKFetchMentorixsOperation::operationWillFinish() {
  MXKMentorixTaskOperation::operationWillFinish();
  if (!observing_) return;
  // Ends may come from any thread; the token is released where the
  // observation was made.
  PFRunLoop::main().performBlock([token = std::move(observation_)] {});
  observing_ = false;
}

bool MXKSetMentorixOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
  auto set = mxk_validatedRequest<MXKSetMentorixRequest>(request, error);
  return set && mxk_requireField(set->mentorix() != nullptr, "request.mentorix", error);
}

void MXKSetMentorixOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  auto set = std::static_pointer_cast<MXKSetMentorixRequest>(request);
  auto& controller = mxk_daemonCourseCatalogController();
  auto own = controller.mentorixIdentifier();
  auto record = own ? controller.studentWithIdentifier(*own) : nullptr;
  if (!record || !record->isModifiable()) return endOperationWithError(mxk_notModifiableError());
  if (set->mentorix()->studentIdentifier() != *own)
    return endOperationWithError(MXKError(MXKErrorCodeOperationNotAvailableForUser));
  controller.upsertStudent(set->mentorix());
  endOperationWithResultObject(nullptr);
}

// --- Device groups and display settings ---

bool MXKFetchDeviceGroupsOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
  auto fetch = mxk_validatedRequest<MXKFetchDeviceGroupsRequest>(request, error);
  return fetch &&
         mxk_requireField(fetch->deviceGroupIdentifiers().has_value(), "request.deviceGroupIdentifiers", error);
}

void MXKFetchDeviceGroupsOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  auto fetch = std::static_pointer_cast<MXKFetchDeviceGroupsRequest>(request);
  auto& controller = mxk_daemonCourseCatalogController();
  std::map<std::string, std::shared_ptr<MXKDeviceGroup>> groups;
  for (const auto& identifier : *fetch->deviceGroupIdentifiers())
    if (auto group = controller.deviceGroupWithIdentifier(identifier)) groups.emplace(identifier, group);
  auto result = std::make_shared<MXKFetchDeviceGroupsResultObject>();
  result->setDeviceGroupsByIdentifier(std::move(groups));
  endOperationWithResultObject(result);
}

bool MXKFetchCourseAuxiliaryInfoOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request,
                                                           PFErrorRef* error) {
  auto fetch = mxk_validatedRequest<MXKFetchCourseAuxiliaryInfoRequest>(request, error);
  return fetch && mxk_requireField(fetch->courseIdentifier() != nullptr, "request.courseIdentifier", error);
}

void MXKFetchCourseAuxiliaryInfoOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  auto fetch = std::static_pointer_cast<MXKFetchCourseAuxiliaryInfoRequest>(request);
  auto& controller = mxk_daemonCourseCatalogController();
  const auto& identifier = fetch->courseIdentifier();
  auto info = controller.auxiliaryInfoForCourseWithIdentifier(*identifier);
  if (!info) {
    if (!controller.courseWithIdentifier(*identifier)) return endOperationWithError(mxk_courseNotFoundError(*identifier));
    info = std::make_shared<MXKCourseAuxiliaryInfo>();
    controller.upsertAuxiliaryInfoForCourseIdentifier(info, identifier);
  }
  auto result = std::make_shared<MXKFetchCourseAuxiliaryInfoResultObject>();
  result->setAuxiliaryInfo(info);
  endOperationWithResultObject(result);
}

bool MXKUpdateCourseAuxiliaryInfoOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request,
                                                            PFErrorRef* error) {
  auto update = mxk_validatedRequest<MXKUpdateCourseAuxiliaryInfoRequest>(request, error);
  return update && mxk_requireField(update->courseIdentifier() != nullptr, "request.courseIdentifier", error);
}

void MXKUpdateCourseAuxiliaryInfoOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  auto update = std::static_pointer_cast<MXKUpdateCourseAuxiliaryInfoRequest>(request);
  auto& controller = mxk_daemonCourseCatalogController();
  const auto& identifier = update->courseIdentifier();
  auto stored = controller.auxiliaryInfoForCourseWithIdentifier(*identifier);
  if (!stored && !controller.courseWithIdentifier(*identifier))
    return endOperationWithError(mxk_courseNotFoundError(*identifier));
  auto info = stored ? stored->copy() : std::make_shared<MXKCourseAuxiliaryInfo>();
  if (!update->classMemberDisplayMode().isNull()) info->setClassMemberDisplayMode(update->classMemberDisplayMode());
  if (update->classMemberCollectionViewZoomState())
    info->setClassMemberCollectionViewZoomState(update->classMemberCollectionViewZoomState());
  controller.upsertAuxiliaryInfoForCourseIdentifier(info, identifier);
  endOperationWithResultObject(nullptr);
}

// --- Adding students ---

bool MXKAddStudentsToCourseOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request,
                                                      PFErrorRef* error) {
  auto add = mxk_validatedRequest<MXKAddStudentsToCourseRequest>(request, error);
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

  std::set<std::string> members;
  for (const auto& identifier : course->studentIdentifiers().value_or(std::vector<std::string>{})) members.insert(identifier);
  for (const auto& identifier : *add->studentIdentifiers()) members.insert(identifier);
  auto edited = course->copy();
  edited->setStudentIdentifiers(std::vector<std::string>(members.begin(), members.end()));

  auto operation = self<MXKAddStudentsToCourseOperation>();
  controller.updateCourseCompletion(edited, [operation](PFErrorRef error) {
    PF_ASSERT_MAIN_THREAD();
    if (!operation->isExecuting()) return;
    if (error) return operation->endOperationWithError(error);
    operation->endOperationWithResultObject(nullptr);
  });
}

// --- School directory ---

bool MXKWaitForVSMConfigurationToPopulateOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request,
                                                                    PFErrorRef* error) {
  return mxk_validatedRequest<MXKWaitForVSMConfigurationToPopulateRequest>(request, error) != nullptr;
}

void MXKWaitForVSMConfigurationToPopulateOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>&) {
  catalogController_ =
      std::static_pointer_cast<MXKCourseCatalogController>(mxk_daemonCourseCatalogController().shared_from_this());
  std::weak_ptr<MXKWaitForVSMConfigurationToPopulateOperation> weakSelf =
      self<MXKWaitForVSMConfigurationToPopulateOperation>();
  observation_ = catalogController_->addObserver("hasPopulatedVSMData", 0, [weakSelf](const PFKeyValueChange&) {
    if (auto operation = weakSelf.lock()) operation->checkIfVSMDataIsPopulated();
  });
  checkIfVSMDataIsPopulated();
}

void MXKWaitForVSMConfigurationToPopulateOperation::checkIfVSMDataIsPopulated() {
  PF_ASSERT_MAIN_THREAD();
  if (isExecuting() && catalogController_->hasPopulatedVSMData()) endOperationWithResultObject(nullptr);
}

void MXKWaitForVSMConfigurationToPopulateOperation::didCancel() {
  MXKMentorixTaskOperation::didCancel();
  endWhenCancelled(self<MXKWaitForVSMConfigurationToPopulateOperation>());
}

void MXKWaitForVSMConfigurationToPopulateOperation::operationWillFinish() {
  MXKMentorixTaskOperation::operationWillFinish();
  PFRunLoop::main().performBlock([token = std::move(observation_)] {});
}

bool MXKFetchVSMLocationsOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
  return mxk_validatedRequest<MXKFetchVSMLocationsRequest>(request, error) != nullptr;
}

void MXKFetchVSMLocationsOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>&) {
  // Neither a catalog outside the school directory nor this controller,
  // which reaches no location provider, has locations to give.
  endOperationWithError(LSKErrorWithCodeAndUserInfo(LSKErrorMissingItem));
}

bool MXKLookupStudentsOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
  auto lookup = mxk_validatedRequest<MXKLookupStudentsRequest>(request, error);
  return lookup && mxk_requireField(lookup->studentIdentifiers().has_value(), "studentIdentifier", error);
}

void MXKLookupStudentsOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>&) {
  // Without a school directory there is no source to ask; the request ends
  // rather than waiting for one.
  endOperationWithError(MXKError(MXKErrorCodeUnavailableInMode));
}
