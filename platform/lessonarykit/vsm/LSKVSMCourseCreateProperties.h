#pragma once
// What a new directory class is made of: the site it belongs to, the
// identifier it is to be known by, and everything it is to have (name,
// colour, mascot, teachers, students).

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/PFObject.h"
#include "platform/lessonarykit/vsm/LSKVSMCourseUpdateProperties.h"
#include "platform/lessonarykit/vsm/LSKVSMLocation.h"

class LSKVSMCourseCreateProperties : public PFObject {
 public:
  explicit LSKVSMCourseCreateProperties(LSKVSMLocationRef location) : location_(std::move(location)) {}

  const LSKVSMLocationRef& location() const { return location_; }
  void setLocation(LSKVSMLocationRef location) { location_ = std::move(location); }
  // The identifier the creator already gave the class; without one the
  // directory makes one of its own.
  const std::optional<std::string>& identifier() const { return identifier_; }
  void setIdentifier(std::optional<std::string> identifier) { identifier_ = std::move(identifier); }
  const LSKVSMCourseUpdatePropertiesRef& updateProperties() const { return updateProperties_; }
  void setUpdateProperties(LSKVSMCourseUpdatePropertiesRef properties) { updateProperties_ = std::move(properties); }

 private:
  LSKVSMLocationRef location_;
  std::optional<std::string> identifier_;
  LSKVSMCourseUpdatePropertiesRef updateProperties_;
};

using LSKVSMCourseCreatePropertiesRef = std::shared_ptr<LSKVSMCourseCreateProperties>;
