/*
 * A task request that names a course and carries its new properties. The name and the certificate
 * list are both optional, so a request can be built with either one left unset.
 */
#pragma once
// Gives a student device a course's name and, when the teacher's
// certificate changes, the certificates (DER) it is to trust for the course.

#include <optional>
#include <string>
#include <vector>

#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFData.h"
#include "platform/foundation/PFFields.h"
#include "platform/kestrix/KXTTaskRequest.h"

class LSKSetCoursePropertiesRequest : public KXTTaskRequest {
 public:
  LSKSetCoursePropertiesRequest() = default;
  PF_CODED_FIELDS(LSKSetCoursePropertiesRequest)

 public:
  const FWFControlGroupIdentifierRef& courseIdentifier() const { return courseIdentifier_; }
  void setCourseIdentifier(FWFControlGroupIdentifierRef value) { courseIdentifier_ = std::move(value); }
  // Returns a reference into the request: it is valid only while the request lives, and it shows
  // the effect of a later setCourseName.
  const std::optional<std::string>& courseName() const { return courseName_; }
  void setCourseName(std::optional<std::string> value) { courseName_ = std::move(value); }
  const std::optional<std::vector<PFData>>& anchorCertificates() const { return anchorCertificates_; }
  void setAnchorCertificates(std::optional<std::vector<PFData>> value) { anchorCertificates_ = std::move(value); }
  std::string description() const override;

 private:
  FWFControlGroupIdentifierRef courseIdentifier_;
  std::optional<std::string> courseName_;
  // Unset and an empty list are different states, so test the optional before the vector.
  std::optional<std::vector<PFData>> anchorCertificates_;
};
