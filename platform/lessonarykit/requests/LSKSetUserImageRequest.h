/*
 * A task request that ties picture data to a user within a course. Its answer is a result object
 * of its own, LSKSetUserImageResultObject, which holds an image identifier.
 */
#pragma once
// Gives a student device the picture of a person of a course (the teacher).

#include <optional>
#include <string>

#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFData.h"
#include "platform/foundation/PFFields.h"
#include "platform/kestrix/KXTTaskRequest.h"

class LSKSetUserImageRequest : public KXTTaskRequest {
 public:
  LSKSetUserImageRequest() = default;
  PF_CODED_FIELDS(LSKSetUserImageRequest)

 public:
  const FWFControlGroupIdentifierRef& courseIdentifier() const { return courseIdentifier_; }
  void setCourseIdentifier(FWFControlGroupIdentifierRef value) { courseIdentifier_ = std::move(value); }
  const std::optional<std::string>& userIdentifier() const { return userIdentifier_; }
  void setUserIdentifier(std::optional<std::string> value) { userIdentifier_ = std::move(value); }
  const std::optional<PFData>& userImageData() const { return userImageData_; }
  void setUserImageData(std::optional<PFData> value) { userImageData_ = std::move(value); }

  // Must stay equal to the result class's name. It is a plain string, so the compiler will not
  // notice when that class is renamed and this is not.
  std::string whitelistedClassForResultObject() const override { return "LSKSetUserImageResultObject"; }
  std::string description() const override;

 private:
  FWFControlGroupIdentifierRef courseIdentifier_;
  std::optional<std::string> userIdentifier_;
  std::optional<PFData> userImageData_;
};
