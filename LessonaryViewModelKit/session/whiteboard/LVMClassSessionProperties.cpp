/*
 * Turns the course reported by a class-session controller into a background object and its colour.
 * make() builds the object and subscribes it to the controller's course; each report runs
 * updateWithCourse, which drops reports that change nothing and hands the rest to
 * setCourseBackground. That setter announces the new value to observers. Objects built with the
 * constructor alone follow no course.
 */
#include "LessonaryViewModelKit/session/whiteboard/LVMClassSessionProperties.h"

#include "LessonaryViewModelKit/classes/cards/LVMConcreteClassCardViewModel.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseBackground.h"
#include "MentorixKit/client/MXKClassSessionController.h"
#include "MentorixKit/core/primitives/MXKColor.h"
#include "platform/foundation/PFAssert.h"

std::shared_ptr<LVMClassSessionProperties> LVMClassSessionProperties::make(
    std::shared_ptr<MXKClassSessionController> controller) {
  auto properties = std::make_shared<LVMClassSessionProperties>(controller);
  std::weak_ptr<LVMClassSessionProperties> weakProperties = properties;
  std::weak_ptr<MXKClassSessionController> weakController = controller;
  // Done here and not in the constructor, because a weak pointer to the object exists only once a
  // shared pointer owns it. The handler is kept through subscriptions_, so capturing the object
  // strongly would make it hold itself.
  properties->subscriptions_.push_back(controller->addObserver(
      "course", PFKeyValueObservingOptionInitial | PFKeyValueObservingOptionNew,
      [weakProperties, weakController](const PFKeyValueChange&) {
        auto self = weakProperties.lock();
        auto controller = weakController.lock();
        if (self && controller) self->updateWithCourse(controller->course());
      }));
  return properties;
}

LVMClassSessionProperties::LVMClassSessionProperties(std::shared_ptr<MXKClassSessionController> controller)
    : classSessionController_(std::move(controller)) {
  PF_PARAMETER_ASSERT(classSessionController_ != nullptr);
}

void LVMClassSessionProperties::setCourseBackground(std::shared_ptr<const MXKCourseBackground> background) {
  setValueAnnouncing("courseBackground", courseBackground_, std::move(background));
}

std::shared_ptr<MXKColor> LVMClassSessionProperties::backgroundColor() const {
  return courseBackground_ ? lvm_colorOfBackground(courseBackground_.get()) : nullptr;
}

const LVMObservableKeyTable& LVMClassSessionProperties::observableKeys() {
  using Properties = LVMClassSessionProperties;
  // backgroundColor has no setter; naming courseBackground as its source is what ties its changes
  // to the background's.
  static const LVMObservableKeyTable table =
      LVMObservableKeyList<Properties>()
          .key("courseBackground", &Properties::courseBackground)
          .key("backgroundColor", &Properties::backgroundColor, {"courseBackground"})
          .done("LVMClassSessionProperties");
  return table;
}

PFValue LVMClassSessionProperties::valueForKey(std::string_view key) const {
  if (auto value = keys_.valueForKey(key)) return *value;
  return PFObservable::valueForKey(key);
}

std::set<std::string> LVMClassSessionProperties::keyPathsForValuesAffectingKey(std::string_view key) const {
  keys_.keyWillBeObserved(key);
  return {};
}

void LVMClassSessionProperties::updateWithCourse(const std::shared_ptr<MXKCourse>& course) {
  if (!course) {
    // Tested first so that a course missing twice in a row is announced once.
    if (courseBackground_) setCourseBackground(nullptr);
    return;
  }
  const auto& name = course->courseBackgroundName();
  if (!courseBackground_ && !name) return;
  // Stops course changes that leave the name alone. With "blue" held, another "blue" ends here,
  // while "green" goes on to be set and announced.
  if (courseBackground_ && name && courseBackground_->backgroundName() == *name) return;
  setCourseBackground(MXKCourseBackground::backgroundForName(name.value_or("")));
}
