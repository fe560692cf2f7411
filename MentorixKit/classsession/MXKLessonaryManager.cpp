#include "MentorixKit/classsession/MXKLessonaryManager.h"
#include "MentorixKit/core/setup/MXKLoggers.h"

#include "MentorixKit/classsession/MXKLessonaryManagerDelegate.h"
#include "MentorixKit/protocol/MXKLessonaryManagerState.h"

#include <algorithm>
#include <set>

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/protocol/MXKStudentDevicePairIdentifier.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/timers/MXKNextRunLoopTurnBlockScheduler.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFNotificationCenter.h"

MXKLessonaryManager::MXKLessonaryManager(std::shared_ptr<MXKCourseCatalogController> catalogController,
                                         ActivityConfiguration activityConfiguration)
    : catalogController_(std::move(catalogController)), activityConfiguration_(std::move(activityConfiguration)) {
  setUpActivityMonitoring();
}

std::shared_ptr<MXKLessonaryManagerState> MXKLessonaryManager::currentState() const {
  auto state = std::make_shared<MXKLessonaryManagerState>();
  state->setActivityAssertionCount(activityAssertionCount_);
  return state;
}

MXKLessonaryManager::~MXKLessonaryManager() {
  tearDownActivityMonitoring();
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
  const bool hadPairs = !activeStudentDevicePairs_.empty();
  activeStudentDevicePairs_.clear();
  if (delegate_) delegate_->lessonaryManagerActiveCourseIdentifierDidChange(*this);
  if (hadPairs) postActiveStudentDevicePairsDidChange();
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
  postActiveStudentDevicePairsDidChange();
}

void MXKLessonaryManager::removeActiveStudentDevicePair(const MXKStudentDevicePairIdentifier& pair) {
  PF_ASSERT_MAIN_THREAD();
  if (std::erase_if(activeStudentDevicePairs_, [&](const auto& held) { return held->isEqual(pair); }) > 0)
    postActiveStudentDevicePairsDidChange();
}

void MXKLessonaryManager::postActiveStudentDevicePairsDidChange() {
  PFNotificationCenter::defaultCenter().postNotificationName(MXKActiveStudentDevicePairsDidChangeNotification,
                                                             sharedAs<MXKLessonaryManager>());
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
    mxk_lessonaryGeneral().info("Nilling out active course %{public}@ because it no longer exists in the catalog",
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

void MXKLessonaryManager::addConnectionManager(std::shared_ptr<MXKDeviceConnectionManager> manager) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(manager);
  if (std::find(connectionManagers_.begin(), connectionManagers_.end(), manager) != connectionManagers_.end()) return;
  connectionManagers_.push_back(std::move(manager));
}

void MXKLessonaryManager::removeConnectionManager(const MXKDeviceConnectionManager& manager) {
  PF_ASSERT_MAIN_THREAD();
  std::erase_if(connectionManagers_, [&](const auto& held) { return held.get() == &manager; });
}
