/*
 * Reports the start and end of a class session to two injected statistics functions. A start with
 * a known course is reported on the spot. Otherwise a key-value observation on the controller's
 * "course" stands in for the pending report, and courseObservation_ is non-null only during that
 * wait. A new begin, an end or destruction cancels the wait, so a session that ends before its
 * course arrives yields no begin report.
 */
#include "LessonaryViewModelKit/session/lifecycle/LVMClassSessionControllerBackedFlameAnalyticsReporter.h"

#include "LessonaryViewModelKit/foundation/analytics/LVMUsageStatistics.h"
#include "MentorixKit/catalog/MXKTeacherCreatedGroup.h"
#include "MentorixKit/client/MXKClassSessionController.h"
#include "MentorixKit/client/MXKGroupsController.h"
#include "platform/foundation/PFAssert.h"

LVMClassSessionControllerBackedFlameAnalyticsReporter::LVMClassSessionControllerBackedFlameAnalyticsReporter(
    std::shared_ptr<MXKClassSessionController> classSessionController, Statistics statistics)
    : classSessionController_(std::move(classSessionController)), statistics_(std::move(statistics)) {
  // Checks the member because the parameter has already been moved from by the time the body runs.
  PF_PARAMETER_ASSERT(classSessionController_ != nullptr);
}

LVMClassSessionControllerBackedFlameAnalyticsReporter::Statistics
LVMClassSessionControllerBackedFlameAnalyticsReporter::Statistics::shared() {
  return {.classSessionDidBeginWithCourse =
              [](const std::shared_ptr<MXKCourse>& course) {
                // A null course is dropped here because the statistics call takes a reference and
                // the pointer is dereferenced.
                if (course) LVMUsageStatistics::shared().classSessionDidBeginWithCourse(*course);
              },
          .classSessionDidEndWithCourseGroups =
              [](const std::shared_ptr<MXKCourse>& course,
                 const std::vector<std::shared_ptr<MXKTeacherCreatedGroup>>& groups) {
                if (!course) return;
                // A vector of teacher-created group pointers does not convert to a vector of
                // student group pointers, so a new vector is built from the range and each element
                // is upcast.
                LVMUsageStatistics::shared().classSessionDidEndWithCourseGroups(
                    *course, std::vector<std::shared_ptr<MXKStudentGroup>>(groups.begin(), groups.end()));
              }};
}

void LVMClassSessionControllerBackedFlameAnalyticsReporter::classSessionDidBegin(const FWFControlGroupIdentifierRef&) {
  // A second begin without an end drops the earlier wait, so one arriving course is not reported
  // twice.
  if (courseObservation_) std::exchange(courseObservation_, nullptr)->cancel();
  if (!statistics_.classSessionDidBeginWithCourse) return;
  if (auto course = classSessionController_->course()) return statistics_.classSessionDidBeginWithCourse(course);
  // The controller is held strongly by this reporter, and the observation
  // goes before it does.
  courseObservation_ = classSessionController_->addObserver("course", 0, [this](const PFKeyValueChange&) {
    // Copied out of the closure, since the captures may be destroyed along with the observation.
    auto* self = this;
    auto course = self->classSessionController_->course();
    if (!course) return;
    // The member is emptied before the report goes out, so a begin or end called from within the
    // statistics function finds no wait to cancel. The local keeps the observation alive until the
    // last line.
    auto observation = std::exchange(self->courseObservation_, nullptr);
    self->statistics_.classSessionDidBeginWithCourse(course);
    // Last: this callback may go with its observation.
    observation->cancel();
  });
}

LVMClassSessionControllerBackedFlameAnalyticsReporter::~LVMClassSessionControllerBackedFlameAnalyticsReporter() {
  if (courseObservation_) courseObservation_->cancel();
}

void LVMClassSessionControllerBackedFlameAnalyticsReporter::classSessionDidEnd(const FWFControlGroupIdentifierRef&) {
  // Ends a wait still pending, so a course that arrives after the end cannot be reported as begun.
  if (courseObservation_) std::exchange(courseObservation_, nullptr)->cancel();
  // May still be null; it is passed on as it is, and the function made by shared() skips it.
  auto course = classSessionController_->course();
  const auto& groupsController = classSessionController_->groupsController();
  PF_ASSERT(groupsController != nullptr, "LVMClassSessionControllerBackedFlameAnalyticsReporter: no groups controller");
  auto groups = groupsController->groups();
  if (statistics_.classSessionDidEndWithCourseGroups) statistics_.classSessionDidEndWithCourseGroups(course, groups);
}
