#pragma once
// Asks a device for the records (name, version, icons) of some of its
// installed apps, by bundle identifier.

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/PFFields.h"
#include "platform/kestrix/KXTTaskRequest.h"

class LSKFetchApplicationsRequest : public KXTTaskRequest {
 public:
  LSKFetchApplicationsRequest() = default;
  PF_CODED_FIELDS(LSKFetchApplicationsRequest)

 public:
  const std::optional<std::vector<std::string>>& bundleIdentifiers() const { return bundleIdentifiers_; }
  void setBundleIdentifiers(std::optional<std::vector<std::string>> value) { bundleIdentifiers_ = std::move(value); }

  std::string whitelistedClassForResultObject() const override { return "LSKFetchApplicationsResultObject"; }
  std::string description() const override;

 private:
  std::optional<std::vector<std::string>> bundleIdentifiers_;
};
