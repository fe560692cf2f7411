#pragma once
// The flame's reporter: tells the usage statistics that the session of the
// controller's course began, and that it ended, with the course's groups.
// A class begun before its controller has the course (a window begins at
// once) is told as begun when the course arrives, unless it ended first.
// The course identifier it is told is not used; the controller names the
// course.
//
// The usage statistics are reached through `Statistics`, two functions the
// reporter is made with; without them it reads what it would report and
// sends nothing.

#include <functional>
#include <memory>
#include <vector>

#include "LessonaryViewModelKit/session/flame/LVMClassSessionFlame.h"
#include "platform/foundation/PFCancelable.h"

class MXKClassSessionController;
class MXKCourse;
class MXKTeacherCreatedGroup;

class LVMClassSessionControllerBackedFlameAnalyticsReporter : public LVMClassSessionFlameAnalyticsReporter {
 public:
  struct Statistics {
    std::function<void(const std::shared_ptr<MXKCourse>& course)> classSessionDidBeginWithCourse;
    std::function<void(const std::shared_ptr<MXKCourse>& course,
                       const std::vector<std::shared_ptr<MXKTeacherCreatedGroup>>& groups)>
        classSessionDidEndWithCourseGroups;
    // The process's usage statistics (LVMUsageStatistics::shared), what a
    // class's flame reports to; a course not fetched yet is not reported.
    static Statistics shared();
  };

  explicit LVMClassSessionControllerBackedFlameAnalyticsReporter(
      std::shared_ptr<MXKClassSessionController> classSessionController, Statistics statistics = {});
  ~LVMClassSessionControllerBackedFlameAnalyticsReporter() override;

  const std::shared_ptr<MXKClassSessionController>& classSessionController() const { return classSessionController_; }

  void classSessionDidBegin(const FWFControlGroupIdentifierRef& courseIdentifier) override;
  // A controller without a groups controller stops the process.
  void classSessionDidEnd(const FWFControlGroupIdentifierRef& courseIdentifier) override;

 private:
  std::shared_ptr<MXKClassSessionController> classSessionController_;
  Statistics statistics_;
  // While the begun class waits for its course.
  PFCancelableRef courseObservation_;
};
