#pragma once
// The flame's reporter: tells the usage statistics that the session of the
// controller's course began, and that it ended, with the course's groups.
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
  };

  explicit LVMClassSessionControllerBackedFlameAnalyticsReporter(
      std::shared_ptr<MXKClassSessionController> classSessionController, Statistics statistics = {});

  const std::shared_ptr<MXKClassSessionController>& classSessionController() const { return classSessionController_; }

  void classSessionDidBegin(const FWFControlGroupIdentifierRef& courseIdentifier) override;
  // A controller without a groups controller stops the process.
  void classSessionDidEnd(const FWFControlGroupIdentifierRef& courseIdentifier) override;

 private:
  std::shared_ptr<MXKClassSessionController> classSessionController_;
  Statistics statistics_;
};
