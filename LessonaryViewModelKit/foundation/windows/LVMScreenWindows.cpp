/*
 * Searches the app's windows in the order the primitives list them and returns the first whose
 * kind is a matching student screen, or null.
 */
#include "LessonaryViewModelKit/foundation/windows/LVMScreenWindows.h"

#include "LessonaryViewModelKit/foundation/windows/LVMWindow.h"
#include "LessonaryViewModelKit/foundation/windows/LVMWindowPrimitives.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/client/MXKClassMember.h"

namespace {
bool sameCourse(const MXKCourse& a, const MXKCourse& b) {
  const auto& left = a.courseIdentifier();
  const auto& right = b.courseIdentifier();
  // If just one of the two has no identifier, the courses differ.
  if (!left || !right) return !left && !right;
  return left->isEqual(*right);
}
}  // namespace

std::shared_ptr<LVMWindow> lvm_firstScreenWindow(LVMWindowPrimitives& primitives, const MXKClassMember& member,
                                                 const MXKCourse& course) {
  for (const auto& window : primitives.windows()) {
    auto kind = window->kind();
    // `screen` points into the local `kind`, so that copy has to outlive the comparison below. A
    // screen lacking its member or course is passed over before either is dereferenced.
    auto* screen = kind ? std::get_if<LVMWindowKind::ClassMemberScreen>(&kind->value) : nullptr;
    if (screen && screen->member && screen->course && screen->member->isEqual(member) &&
        sameCourse(*screen->course, course))
      return window;
  }
  return nullptr;
}
