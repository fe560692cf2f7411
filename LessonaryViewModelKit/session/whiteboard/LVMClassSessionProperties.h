#pragma once
// The course background of a running class, following the controller's
// course: a new background only when the course's background name really
// changes (a missing or unknown name gives the default background), and its
// colour. Made by the class's whiteboard. Observable keys:
// "courseBackground" and "backgroundColor", which follows it. Main thread.

#include <memory>
#include <set>
#include <string>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeys.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFObservable.h"

class MXKClassSessionController;
class MXKColor;
class MXKCourse;
class MXKCourseBackground;

class LVMClassSessionProperties : public PFObject, public PFObservable {
 public:
  static std::shared_ptr<LVMClassSessionProperties> make(std::shared_ptr<MXKClassSessionController> controller);
  explicit LVMClassSessionProperties(std::shared_ptr<MXKClassSessionController> controller);
  std::string className() const override { return "LVMClassSessionProperties"; }

  const std::shared_ptr<MXKClassSessionController>& classSessionController() const { return classSessionController_; }
  const std::shared_ptr<const MXKCourseBackground>& courseBackground() const { return courseBackground_; }
  void setCourseBackground(std::shared_ptr<const MXKCourseBackground> background);
  // The background's colour; none without a background.
  std::shared_ptr<MXKColor> backgroundColor() const;

  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;

 private:
  void updateWithCourse(const std::shared_ptr<MXKCourse>& course);

  std::shared_ptr<MXKClassSessionController> classSessionController_;
  std::vector<PFCancelableRef> subscriptions_;
  std::shared_ptr<const MXKCourseBackground> courseBackground_;
  LVMObservableKeys keys_{*this, observableKeys()};
};
