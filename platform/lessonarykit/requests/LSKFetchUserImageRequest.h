/*
 * Pairs a course identifier with a user identifier and names the class the answer is to have. The
 * two are set independently, and a default-built request has no user identifier.
 */
#pragma once
// Asks a student device for its user's picture in a course.

#include <optional>
#include <string>

#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFFields.h"
#include "platform/kestrix/KXTTaskRequest.h"

class LSKFetchUserImageRequest : public KXTTaskRequest {
 public:
  LSKFetchUserImageRequest() = default;
  PF_CODED_FIELDS(LSKFetchUserImageRequest)

 public:
  const FWFControlGroupIdentifierRef& courseIdentifier() const { return courseIdentifier_; }
  void setCourseIdentifier(FWFControlGroupIdentifierRef value) { courseIdentifier_ = std::move(value); }
  const std::optional<std::string>& userIdentifier() const { return userIdentifier_; }
  // Passing std::nullopt clears the identifier, which is not the same as setting an empty string.
  void setUserIdentifier(std::optional<std::string> value) { userIdentifier_ = std::move(value); }

  std::string whitelistedClassForResultObject() const override { return "LSKFetchUserImageResultObject"; }
  std::string description() const override;

 private:
  FWFControlGroupIdentifierRef courseIdentifier_;
  std::optional<std::string> userIdentifier_;
};
