#include "MentorixKit/classsession/MXKLessonaryManager.h"

#include "MentorixKit/classsession/MXKLessonaryManagerDelegate.h"
#include "MentorixKit/protocol/MXKLessonaryManagerState.h"

#include <set>

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/protocol/MXKStudentDevicePairIdentifier.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/timers/MXKNextRunLoopTurnBlockScheduler.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "MentorixKit/protocol/MXKApplicationActivityAssertion.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFLogger.h"
#include "platform/lessonarykit/LSKError.h"

namespace {
const PFLogger& logger() {
  static const PFLogger log("com.vorel.lessonary", "General");
  return log;
}
}  // namespace

MXKLessonaryManager::MXKLessonaryManager(std::shared_ptr<MXKCourseCatalogController> catalogController)
    : catalogController_(std::move(catalogController)) {}

std::shared_ptr<MXKLessonaryManagerState> MXKLessonaryManager::currentState() const {
  auto state = std::make_shared<MXKLessonaryManagerState>();
  state->setActivityAssertionCount(activityAssertionCount_);
  return state;
}

bool MXKLessonaryManager::canAcquireApplicationActivityAssertion(const MXKApplicationActivityAssertion& assertion,
                                                                 PFErrorRef* error) const {
  if (!MXKApplicationActivityAssertionTable::isValidKeepAliveTimeOut(assertion.keepAliveTimeOut()))
    return PFSetError(error, LSKInvalidParameterError("request.keepAliveTimeOut"));
  if (assertionTable_.containsAssertionWithIdentifier(assertion.assertionIdentifier()))
    return PFSetError(error, LSKInvalidParameterError("request.assertionIdentifier"));
  return true;
}

bool MXKLessonaryManager::acquireApplicationActivityAssertion(MXKApplicationActivityAssertionRef assertion,
                                                              PFErrorRef* error) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(assertion);
  if (!canAcquireApplicationActivityAssertion(*assertion, error)) return false;
  if (!assertionTable_.addAssertion(std::move(assertion), error)) return false;
  if (activityAssertionCount_ == 0) logger().info("ACQUIRING ACTIVITY ASSERTION");
  ++activityAssertionCount_;
  return true;
}

void MXKLessonaryManager::releaseApplicationActivityAssertionWithIdentifier(const PFUUID& identifier) {
  PF_ASSERT_MAIN_THREAD();
  PF_ASSERT(activityAssertionCount_ > 0, "Activity assertion reference count should not go non-zero");
  assertionTable_.pluckAssertionWithIdentifier(identifier);
  --activityAssertionCount_;
  if (activityAssertionCount_ == 0) logger().info("RELEASING ACTIVITY ASSERTION");
}

MXKLessonaryManager::~MXKLessonaryManager() {
  for (auto* relay : {&coursesRelay_, &groupsRelay_, &studentsRelay_, &auxiliaryInfoRelay_})
    if (*relay) (*relay)->unscheduleInvocation();
}

std::shared_ptr<MXKNextRunLoopTurnBlockScheduler> MXKLessonaryManager::makeRelay(
    void (MXKLessonaryManagerDelegate::*callback)(MXKLessonaryManager&)) {
  // The scheduler outlives the hub while a turn is queued: hold the hub weakly.
  std::weak_ptr<MXKLessonaryManager> weakSelf = weakAs<MXKLessonaryManager>();
  return std::make_shared<MXKNextRunLoopTurnBlockScheduler>([weakSelf, callback] {
    auto self = weakSelf.lock();
    if (!self) return;
    if (auto delegate = self->delegate_) ((*delegate).*callback)(*self);
  });
}

bool MXKLessonaryManager::setActiveCourseIdentifier(const FWFControlGroupIdentifierRef& identifier, PFErrorRef* error) {
  PF_ASSERT_MAIN_THREAD();
  if (identifier && !catalogController_->courseWithIdentifier(*identifier))
    return PFSetError(error, MXKErrorWithCodeAndUserInfo(MXKErrorCodeCourseNotFound,
                                                         {{"Identifier", PFValue(identifier->stringValue())}}));
  if (PFObjectsEqual(identifier, activeCourseIdentifier_)) return true;
  activeCourseIdentifier_ = identifier;
  activeStudentDevicePairs_.clear();
  if (delegate_) delegate_->lessonaryManagerActiveCourseIdentifierDidChange(*this);
  return true;
}

std::optional<std::vector<std::shared_ptr<MXKStudent>>> MXKLessonaryManager::studentsForCourseWithIdentifier(
    const FWFControlGroupIdentifier& identifier, PFErrorRef* error) const {
  PF_ASSERT_MAIN_THREAD();
  auto course = catalogController_->courseWithIdentifier(identifier);
  if (!course) {
    PFSetError(error, MXKErrorWithCodeAndUserInfo(MXKErrorCodeCourseNotFound,
                                                  {{"Identifier", PFValue(identifier.stringValue())}}));
    return std::nullopt;
  }
  std::vector<std::shared_ptr<MXKStudent>> students;
  std::set<std::string> seen;
  for (const auto& studentIdentifier : course->studentIdentifiers().value_or(std::vector<std::string>{})) {
    if (!seen.insert(studentIdentifier).second) continue;
    auto student = catalogController_->studentWithIdentifier(studentIdentifier);
    if (!student) continue;
    auto copy = student->copy();
    copy->setEnrollmentState(2);
    students.push_back(std::move(copy));
  }
  return students;
}

std::vector<std::shared_ptr<MXKStudentDevicePairIdentifier>> MXKLessonaryManager::studentDevicePairsForCourseWithIdentifier(
    const FWFControlGroupIdentifier& identifier) const {
  if (!activeCourseIdentifier_ || !activeCourseIdentifier_->isEqual(identifier)) return {};
  return activeStudentDevicePairs_;
}

void MXKLessonaryManager::addActiveStudentDevicePair(std::shared_ptr<MXKStudentDevicePairIdentifier> pair) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(pair);
  for (const auto& held : activeStudentDevicePairs_)
    if (held->isEqual(*pair)) return;
  activeStudentDevicePairs_.push_back(std::move(pair));
}

void MXKLessonaryManager::removeActiveStudentDevicePair(const MXKStudentDevicePairIdentifier& pair) {
  PF_ASSERT_MAIN_THREAD();
  std::erase_if(activeStudentDevicePairs_, [&](const auto& held) { return held->isEqual(pair); });
}

std::shared_ptr<KXTRemoteTaskOperation> MXKLessonaryManager::taskOperationToPerformRequestOnStudentDevicePair(
    const std::shared_ptr<KXTTaskRequest>& request, const std::shared_ptr<MXKStudentDevicePairIdentifier>& pair) {
  PF_ASSERT_MAIN_THREAD();
  if (deviceRequestPerformer_) {
    if (auto operation = deviceRequestPerformer_(request, pair)) return operation;
  }
  return KXTRemoteTaskOperation::invalidRemoteTaskWithRequest(request, MXKError(MXKErrorCodeStudentDevicePairOffline));
}

void MXKLessonaryManager::courseCatalogControllerMentorixIdentitiesDidChange(MXKCourseCatalogController&) {}

void MXKLessonaryManager::courseCatalogControllerCoursesDidChange(MXKCourseCatalogController&) {
  PF_ASSERT_MAIN_THREAD();
  coursesDidChange();
  if (!coursesRelay_) coursesRelay_ = makeRelay(&MXKLessonaryManagerDelegate::lessonaryManagerDidUpdateCourses);
  coursesRelay_->scheduleInvocation();
}

void MXKLessonaryManager::coursesDidChange() {
  // A removed course cannot stay the active class.
  if (activeCourseIdentifier_ && !catalogController_->courseWithIdentifier(*activeCourseIdentifier_)) {
    logger().info("Nilling out active course %{public}@ because it no longer exists in the catalog",
                  activeCourseIdentifier_->stringValue());
    setActiveCourseIdentifier(nullptr, nullptr);
  }
}

void MXKLessonaryManager::courseCatalogControllerGroupsDidChange(MXKCourseCatalogController&) {
  PF_ASSERT_MAIN_THREAD();
  if (!groupsRelay_) groupsRelay_ = makeRelay(&MXKLessonaryManagerDelegate::lessonaryManagerDidUpdateGroups);
  groupsRelay_->scheduleInvocation();
}

void MXKLessonaryManager::courseCatalogControllerStudentsDidChange(MXKCourseCatalogController&) {
  PF_ASSERT_MAIN_THREAD();
  if (!studentsRelay_) studentsRelay_ = makeRelay(&MXKLessonaryManagerDelegate::lessonaryManagerDidUpdateStudents);
  studentsRelay_->scheduleInvocation();
}

void MXKLessonaryManager::courseCatalogControllerDeviceGroupsDidChange(MXKCourseCatalogController&) {}

void MXKLessonaryManager::courseCatalogControllerCourseAuxiliaryInfoDidChange(MXKCourseCatalogController&) {
  PF_ASSERT_MAIN_THREAD();
  if (!auxiliaryInfoRelay_)
    auxiliaryInfoRelay_ = makeRelay(&MXKLessonaryManagerDelegate::lessonaryManagerDidUpdateAuxiliaryInfo);
  auxiliaryInfoRelay_->scheduleInvocation();
}
