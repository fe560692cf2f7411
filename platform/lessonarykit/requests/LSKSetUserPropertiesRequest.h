/*
 * A task request that identifies a person by course and user identifier and carries a display name
 * and picture for them. Unlike LSKSetUserImageRequest, it names no result class of its own.
 */
#pragma once
// Gives a student device the name and picture of a person of a course.

#include <optional>
#include <string>

#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFData.h"
#include "platform/foundation/PFFields.h"
#include "platform/kestrix/KXTTaskRequest.h"

class LSKSetUserPropertiesRequest : public KXTTaskRequest {
 public:
  LSKSetUserPropertiesRequest() = default;
  PF_CODED_FIELDS(LSKSetUserPropertiesRequest)

 public:
  const FWFControlGroupIdentifierRef& courseIdentifier() const { return courseIdentifier_; }
  void setCourseIdentifier(FWFControlGroupIdentifierRef value) { courseIdentifier_ = std::move(value); }
  const std::optional<std::string>& userIdentifier() const { return userIdentifier_; }
  void setUserIdentifier(std::optional<std::string> value) { userIdentifier_ = std::move(value); }
  const std::optional<std::string>& displayName() const { return displayName_; }
  void setDisplayName(std::optional<std::string> value) { displayName_ = std::move(value); }
  // No picture clears it.
  const std::optional<PFData>& imageData() const { return imageData_; }
  void setImageData(std::optional<PFData> value) { imageData_ = std::move(value); }
  std::string description() const override;

 private:
  FWFControlGroupIdentifierRef courseIdentifier_;
  std::optional<std::string> userIdentifier_;
  std::optional<std::string> displayName_;
  // Being unset has a meaning here, so a request meant to change just the name must carry the
  // current picture too, or the picture is cleared.
  std::optional<PFData> imageData_;
};
