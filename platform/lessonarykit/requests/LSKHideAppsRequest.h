#pragma once
// Hides the open apps of a student device (back to its home screen); with
// bundle identifiers only those apps.

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/PFFields.h"
#include "platform/kestrix/KXTTaskRequest.h"

class LSKHideAppsRequest : public KXTTaskRequest {
 public:
  LSKHideAppsRequest() = default;
  PF_CODED_FIELDS(LSKHideAppsRequest)

 public:
  const std::optional<std::vector<std::string>>& bundleIdentifiers() const { return bundleIdentifiers_; }
  void setBundleIdentifiers(std::optional<std::vector<std::string>> value) { bundleIdentifiers_ = std::move(value); }
  std::string description() const override;

 private:
  std::optional<std::vector<std::string>> bundleIdentifiers_;
};
