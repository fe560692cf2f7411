/*
 * Turns a course into the image and text its menu row shows, and ties a controller-caching request
 * to that row. The options are built first because the base class takes them in its constructor;
 * the request starts as the last member is set up, and the destructor cancels it.
 */
#include "LessonaryViewModelKit/agenda_editor/open_in_class/LVMOpenInClassMenuItemViewModel.h"

#include "LessonaryViewModelKit/foundation/globals/LVMGlobals.h"
#include "LessonaryViewModelKit/foundation/globals/LVMWhiteboard.h"
#include "LessonaryViewModelKit/foundation/session/LVMClassSessionStarting.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseBackground.h"
#include "MentorixKit/catalog/MXKCourseMascot.h"

namespace {

LVMSecondaryMenuItemViewModel::Options rowOptions(const MXKCourse& course) {
  using Row = LVMSecondaryMenuItemViewModel;
  std::shared_ptr<const MXKCourseMascot> mascot;
  if (const auto& name = course.courseMascotImageName()) mascot = MXKCourseMascot::mascotWithImageName(*name);
  std::shared_ptr<const MXKCourseBackground> background;
  if (const auto& name = course.courseBackgroundName()) background = MXKCourseBackground::backgroundForName(*name);
  // Covers both a course without a background name and a name the lookup does not know. The mascot
  // has no such fallback, so the badge may carry a null one.
  if (!background) background = MXKCourseBackground::defaultBackground();
  Row::CourseImage badge{std::const_pointer_cast<MXKCourseMascot>(mascot),
                         std::const_pointer_cast<MXKCourseBackground>(background)};
  Row::Options options;
  options.image = std::make_shared<Row::MenuImage>(Row::CourseSource{badge}, Row::Position::leading, Row::Color::defaultColor);
  options.description = course.courseName().value_or(std::string());
  return options;
}

}  // namespace

// The course must not be null: the base class reads `*course` first, and only then is the pointer
// moved into course_.
LVMOpenInClassMenuItemViewModel::LVMOpenInClassMenuItemViewModel(std::shared_ptr<MXKCourse> course)
    : LVMSecondaryMenuItemViewModel(rowOptions(*course)),
      course_(std::move(course)),
      cachingAssertion_(LVM::WB()->classSessionControllerCaching()->startCachingClassSessionControllers()) {}

LVMOpenInClassMenuItemViewModel::~LVMOpenInClassMenuItemViewModel() {
  if (cachingAssertion_) cachingAssertion_->cancel();
}
