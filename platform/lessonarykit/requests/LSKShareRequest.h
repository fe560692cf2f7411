#pragma once
// Shares links and files with the devices of a target in a class: the whole
// class ("course"), a group ("group"), one student ("student") or a list of
// student-device pairs ("students").

#include <optional>
#include <string>
#include <vector>

#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFData.h"
#include "platform/foundation/PFFields.h"
#include "platform/foundation/PFURL.h"
#include "platform/foundation/PFValue.h"
#include "platform/kestrix/KXTTaskRequest.h"

class LSKShareRequest : public KXTTaskRequest {
 public:
  LSKShareRequest() = default;
  PF_CODED_FIELDS(LSKShareRequest)

  const FWFControlGroupIdentifierRef& courseIdentifier() const { return courseIdentifier_; }
  void setCourseIdentifier(FWFControlGroupIdentifierRef identifier) { courseIdentifier_ = std::move(identifier); }
  const std::optional<std::string>& targetType() const { return targetType_; }
  void setTargetType(std::optional<std::string> type) { targetType_ = std::move(type); }
  const std::optional<std::string>& targetIdentifier() const { return targetIdentifier_; }
  void setTargetIdentifier(std::optional<std::string> identifier) { targetIdentifier_ = std::move(identifier); }
  // Links and file URLs, in the order they are shared.
  const std::optional<std::vector<PFURL>>& urls() const { return urls_; }
  void setUrls(std::optional<std::vector<PFURL>> urls) { urls_ = std::move(urls); }
  const std::optional<std::string>& shareDescription() const { return shareDescription_; }
  void setShareDescription(std::optional<std::string> text) { shareDescription_ = std::move(text); }
  const std::optional<std::string>& sourceBundleIdentifier() const { return sourceBundleIdentifier_; }
  void setSourceBundleIdentifier(std::optional<std::string> identifier) {
    sourceBundleIdentifier_ = std::move(identifier);
  }
  const std::optional<PFData>& previewImageData() const { return previewImageData_; }
  void setPreviewImageData(std::optional<PFData> data) { previewImageData_ = std::move(data); }
  // Access tokens for the shared files: data values holding a zero-terminated
  // token each; the keys carry no meaning.
  const std::optional<PFValue::Dictionary>& sandboxExtensions() const { return sandboxExtensions_; }
  void setSandboxExtensions(std::optional<PFValue::Dictionary> extensions) {
    sandboxExtensions_ = std::move(extensions);
  }

 private:
  FWFControlGroupIdentifierRef courseIdentifier_;
  std::optional<std::string> targetType_;
  std::optional<std::string> targetIdentifier_;
  std::optional<std::vector<PFURL>> urls_;
  std::optional<std::string> shareDescription_;
  std::optional<std::string> sourceBundleIdentifier_;
  std::optional<PFData> previewImageData_;
  std::optional<PFValue::Dictionary> sandboxExtensions_;
};
