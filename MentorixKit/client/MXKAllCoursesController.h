#pragma once
// What the classes screens read about the teacher's whole catalog: every
// class with its teachers and the catalog-wide flags.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fleetwise/FWFControlGroupIdentifier.h"

class MXKCourse;
class MXKDeepCourse;
class MXKLocation;

class MXKAllCoursesController {
 public:
  virtual ~MXKAllCoursesController() = default;
  virtual bool areMentorixsModifiableForLocation(const std::shared_ptr<MXKLocation>& location) const = 0;
  virtual std::shared_ptr<MXKDeepCourse> deepCourseWithIdentifier(const FWFControlGroupIdentifierRef& identifier) const = 0;
  virtual std::shared_ptr<MXKCourse> courseWithIdentifier(const FWFControlGroupIdentifierRef& identifier) const = 0;
  virtual bool didFinishFetch() const = 0;
  // Nothing before the first successful fetch.
  virtual const std::optional<std::vector<std::shared_ptr<MXKDeepCourse>>>& deepCourses() const = 0;
  virtual const std::vector<std::shared_ptr<MXKLocation>>& locations() const = 0;
  virtual bool supportsClassCreation() const = 0;
  virtual bool shouldRequireLocationForCourses() const = 0;
  virtual bool shouldUseCourseSubtitles() const = 0;
  virtual bool isVSM() const = 0;
  virtual const std::optional<std::string>& organizationName() const = 0;
};
