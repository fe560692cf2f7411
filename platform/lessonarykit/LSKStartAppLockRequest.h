/*
 * Holds one optional bundle identifier, filled by the setter or by decoding, and written out by
 * encodeWithCoder.
 */
#pragma once
// Locks a student device into one app.

#include <optional>
#include <string>

#include "platform/kestrix/KXTTaskRequest.h"

class LSKStartAppLockRequest : public KXTTaskRequest {
 public:
  LSKStartAppLockRequest() = default;
  explicit LSKStartAppLockRequest(PFCoder& coder);

  const std::optional<std::string>& bundleIdentifier() const { return bundleIdentifier_; }
  void setBundleIdentifier(std::optional<std::string> value) { bundleIdentifier_ = std::move(value); }
  void encodeWithCoder(PFCoder& coder) const override;

 private:
  // Unset in a default-constructed request; the class does not insist on a value before encoding.
  std::optional<std::string> bundleIdentifier_;
};
