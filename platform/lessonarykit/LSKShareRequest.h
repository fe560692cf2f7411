/*
 * Holds one share as a set of independent fields. A sender fills them through the setters,
 * encodeWithCoder writes them out, and the PFCoder constructor rebuilds the request from the same
 * keys. Nothing in the class checks that the target type and identifier fit together or that a
 * field has been set, so a reader has to test each optional before using it.
 */
#pragma once
// Shares links and documents with the student devices of a course. The target
// is a course, a group, a student or a list of student-device pairs, named by
// targetType ("course", "group", "student", "students") and targetIdentifier.

#include <optional>
#include <string>
#include <vector>

#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFData.h"
#include "platform/foundation/PFURL.h"
#include "platform/foundation/PFValue.h"
#include "platform/kestrix/KXTTaskRequest.h"

// A new field needs a member, a read in the PFCoder constructor and a write in encodeWithCoder
// under the same key; without all three its value does not survive the trip.
class LSKShareRequest : public KXTTaskRequest {
 public:
  LSKShareRequest() = default;
  explicit LSKShareRequest(PFCoder& coder);

  // The getters return references into this request, so copy a value that must outlive the request
  // or a later call to its setter.
  const FWFControlGroupIdentifierRef& courseIdentifier() const { return courseIdentifier_; }
  void setCourseIdentifier(FWFControlGroupIdentifierRef value) { courseIdentifier_ = std::move(value); }
  const std::optional<std::string>& targetType() const { return targetType_; }
  // Stored as free text: a name outside the four listed above is accepted here without complaint.
  void setTargetType(std::optional<std::string> value) { targetType_ = std::move(value); }
  const std::optional<std::string>& targetIdentifier() const { return targetIdentifier_; }
  void setTargetIdentifier(std::optional<std::string> value) { targetIdentifier_ = std::move(value); }
  const std::optional<std::vector<PFURL>>& urls() const { return urls_; }
  // Setters take their value by copy and move it in, so passing a temporary or a moved list avoids
  // copying its elements.
  void setUrls(std::optional<std::vector<PFURL>> value) { urls_ = std::move(value); }
  const std::optional<std::string>& shareDescription() const { return shareDescription_; }
  void setShareDescription(std::optional<std::string> value) { shareDescription_ = std::move(value); }
  const std::optional<std::string>& sourceBundleIdentifier() const { return sourceBundleIdentifier_; }
  void setSourceBundleIdentifier(std::optional<std::string> value) { sourceBundleIdentifier_ = std::move(value); }
  const std::optional<PFData>& previewImageData() const { return previewImageData_; }
  void setPreviewImageData(std::optional<PFData> value) { previewImageData_ = std::move(value); }
  // Issued sandbox-extension tokens (data holding a zero-terminated string);
  // the keys carry no meaning.
  const std::optional<PFValue::Dictionary>& sandboxExtensions() const { return sandboxExtensions_; }
  void setSandboxExtensions(std::optional<PFValue::Dictionary> value) { sandboxExtensions_ = std::move(value); }

  void encodeWithCoder(PFCoder& coder) const override;

 private:
  FWFControlGroupIdentifierRef courseIdentifier_;
  std::optional<std::string> targetType_;
  std::optional<std::string> targetIdentifier_;
  // An unset list and an empty list are different states here.
  std::optional<std::vector<PFURL>> urls_;
  std::optional<std::string> shareDescription_;
  std::optional<std::string> sourceBundleIdentifier_;
  std::optional<PFData> previewImageData_;
  std::optional<PFValue::Dictionary> sandboxExtensions_;
};
