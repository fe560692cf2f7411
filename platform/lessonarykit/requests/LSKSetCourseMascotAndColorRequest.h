/*
 * A task request that pairs a course identifier with two integers, one for the mascot and one for
 * the colour. Values go in through the setters and travel by the field list in the .cpp.
 */
#pragma once
// Gives a student device a course's mascot and colour.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFFields.h"
#include "platform/kestrix/KXTTaskRequest.h"

class LSKSetCourseMascotAndColorRequest : public KXTTaskRequest {
 public:
  LSKSetCourseMascotAndColorRequest() = default;
  PF_CODED_FIELDS(LSKSetCourseMascotAndColorRequest)

 public:
  const FWFControlGroupIdentifierRef& courseIdentifier() const { return courseIdentifier_; }
  void setCourseIdentifier(FWFControlGroupIdentifierRef value) { courseIdentifier_ = std::move(value); }
  std::int64_t mascotType() const { return mascotType_; }
  void setMascotType(std::int64_t value) { mascotType_ = value; }
  std::int64_t colorType() const { return colorType_; }
  void setColorType(std::int64_t value) { colorType_ = value; }
  std::string description() const override;

 private:
  FWFControlGroupIdentifierRef courseIdentifier_;
  // Starts at 0, as colorType_ does, so an untouched request looks the same as one set to 0.
  std::int64_t mascotType_ = 0;
  std::int64_t colorType_ = 0;
};
