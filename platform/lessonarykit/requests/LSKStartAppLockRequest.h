/*
 * A task request whose one value is the bundle identifier of the app to lock into.
 */
#pragma once
// Locks a student device into one app.

#include <optional>
#include <string>

#include "platform/foundation/PFFields.h"
#include "platform/kestrix/KXTTaskRequest.h"

class LSKStartAppLockRequest : public KXTTaskRequest {
 public:
  LSKStartAppLockRequest() = default;
  PF_CODED_FIELDS(LSKStartAppLockRequest)

 public:
  const std::optional<std::string>& bundleIdentifier() const { return bundleIdentifier_; }
  void setBundleIdentifier(std::optional<std::string> value) { bundleIdentifier_ = std::move(value); }
  std::string description() const override;

 private:
  // Starts unset, so a default-constructed request names no app until setBundleIdentifier is
  // called.
  std::optional<std::string> bundleIdentifier_;
};
