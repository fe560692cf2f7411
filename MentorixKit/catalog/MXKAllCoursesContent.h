#pragma once
// Everything the classes list needs in one value: every class with its
// teachers resolved, the organisation, the locations new classes may name,
// and whether and how new classes can be made.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/PFObject.h"

class MXKDeepCourse;
class MXKLocation;

class MXKAllCoursesContent : public PFObject {
 public:
  MXKAllCoursesContent() = default;

  bool isClassCreationSupported() const { return supportsClassCreation_; }
  void setSupportsClassCreation(bool value) { supportsClassCreation_ = value; }
  bool isLocationRequired() const { return locationRequired_; }
  void setLocationRequired(bool value) { locationRequired_ = value; }
  bool isUsingCourseSubtitles() const { return usingCourseSubtitles_; }
  void setUsingCourseSubtitles(bool value) { usingCourseSubtitles_ = value; }
  bool isVSM() const { return VSM_; }
  void setVSM(bool value) { VSM_ = value; }
  const std::vector<std::shared_ptr<MXKDeepCourse>>& deepCourses() const { return deepCourses_; }
  void setDeepCourses(std::vector<std::shared_ptr<MXKDeepCourse>> value) { deepCourses_ = std::move(value); }
  const std::optional<std::string>& organizationName() const { return organizationName_; }
  void setOrganizationName(std::optional<std::string> value) { organizationName_ = std::move(value); }
  // Nothing when no locations were fetched.
  const std::optional<std::vector<std::shared_ptr<MXKLocation>>>& locations() const { return locations_; }
  void setLocations(std::optional<std::vector<std::shared_ptr<MXKLocation>>> value) { locations_ = std::move(value); }

 private:
  bool supportsClassCreation_ = false;
  bool locationRequired_ = false;
  bool usingCourseSubtitles_ = false;
  bool VSM_ = false;
  std::vector<std::shared_ptr<MXKDeepCourse>> deepCourses_;
  std::optional<std::string> organizationName_;
  std::optional<std::vector<std::shared_ptr<MXKLocation>>> locations_;
};
