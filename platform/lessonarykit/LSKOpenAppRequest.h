#pragma once
// Opens an app on a student device.

#include <optional>
#include <string>

#include "platform/kestrix/KXTTaskRequest.h"

class LSKOpenAppRequest : public KXTTaskRequest {
 public:
  LSKOpenAppRequest() = default;
  explicit LSKOpenAppRequest(PFCoder& coder);

  const std::optional<std::string>& bundleIdentifier() const { return bundleIdentifier_; }
  void setBundleIdentifier(std::optional<std::string> value) { bundleIdentifier_ = std::move(value); }
  void encodeWithCoder(PFCoder& coder) const override;

 private:
  std::optional<std::string> bundleIdentifier_;
};
