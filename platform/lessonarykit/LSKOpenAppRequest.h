/*
 * Declares a request with one optional string, whose coding is declared by macro instead of by
 * hand.
 */
#pragma once
// Opens an app on a student device.

#include <optional>
#include <string>

#include "platform/foundation/PFFields.h"
#include "platform/kestrix/KXTTaskRequest.h"

class LSKOpenAppRequest : public KXTTaskRequest {
 public:
  LSKOpenAppRequest() = default;
  // Goes with the PF_FIELDS list in the .cpp, where the field appears without its trailing
  // underscore.
  PF_CODED_FIELDS(LSKOpenAppRequest)

 public:
  const std::optional<std::string>& bundleIdentifier() const { return bundleIdentifier_; }
  void setBundleIdentifier(std::optional<std::string> value) { bundleIdentifier_ = std::move(value); }
  std::string description() const override;

 private:
  std::optional<std::string> bundleIdentifier_;
};
