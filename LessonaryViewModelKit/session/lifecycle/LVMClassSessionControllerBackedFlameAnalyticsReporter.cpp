#include "LessonaryViewModelKit/session/lifecycle/LVMClassSessionControllerBackedFlameAnalyticsReporter.h"

#include "MentorixKit/client/MXKClassSessionController.h"
#include "MentorixKit/client/MXKGroupsController.h"
#include "platform/foundation/PFAssert.h"

LVMClassSessionControllerBackedFlameAnalyticsReporter::LVMClassSessionControllerBackedFlameAnalyticsReporter(
    std::shared_ptr<MXKClassSessionController> classSessionController, Statistics statistics)
    : classSessionController_(std::move(classSessionController)), statistics_(std::move(statistics)) {
  PF_PARAMETER_ASSERT(classSessionController_ != nullptr);
}

void LVMClassSessionControllerBackedFlameAnalyticsReporter::classSessionDidBegin(const FWFControlGroupIdentifierRef&) {
  auto course = classSessionController_->course();
  if (statistics_.classSessionDidBeginWithCourse) statistics_.classSessionDidBeginWithCourse(course);
}

void LVMClassSessionControllerBackedFlameAnalyticsReporter::classSessionDidEnd(const FWFControlGroupIdentifierRef&) {
  auto course = classSessionController_->course();
  const auto& groupsController = classSessionController_->groupsController();
  PF_ASSERT(groupsController != nullptr, "LVMClassSessionControllerBackedFlameAnalyticsReporter: no groups controller");
  auto groups = groupsController->groups();
  if (statistics_.classSessionDidEndWithCourseGroups) statistics_.classSessionDidEndWithCourseGroups(course, groups);
}
