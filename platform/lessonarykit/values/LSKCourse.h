#pragma once
// A course as the class-management layer hands it to other apps: its
// identifier, the kind of catalog it comes from, a name and a description.

#include <memory>
#include <optional>
#include <string>

#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFObject.h"

class LSKCourse : public PFObject {
 public:
  LSKCourse() = default;
  // initWithIdentifier:type:
  LSKCourse(FWFControlGroupIdentifierRef identifier, long type);
  explicit LSKCourse(PFCoder& coder);

  const FWFControlGroupIdentifierRef& identifier() const { return identifier_; }
  // The catalog type the course belongs to.
  long type() const { return type_; }

  const std::optional<std::string>& name() const { return name_; }
  void setName(std::optional<std::string> name) { name_ = std::move(name); }
  const std::optional<std::string>& courseDescription() const { return courseDescription_; }
  void setCourseDescription(std::optional<std::string> text) { courseDescription_ = std::move(text); }

  std::string description() const override;
  bool supportsSecureCoding() const override { return true; }
  void encodeWithCoder(PFCoder& coder) const override;

 private:
  FWFControlGroupIdentifierRef identifier_;
  long type_ = 0;
  std::optional<std::string> name_;
  std::optional<std::string> courseDescription_;
};
