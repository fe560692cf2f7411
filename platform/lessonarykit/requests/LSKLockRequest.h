#pragma once
// Locks a student device; its lock screen shows who locked it.

#include <optional>
#include <string>

#include "platform/foundation/PFFields.h"
#include "platform/kestrix/KXTTaskRequest.h"

class LSKLockRequest : public KXTTaskRequest {
 public:
  LSKLockRequest() = default;
  PF_CODED_FIELDS(LSKLockRequest)

 public:
  // The text shown on the lock screen ("… has been locked by …").
  const std::optional<std::string>& lockedByLabel() const { return lockedByLabel_; }
  void setLockedByLabel(std::optional<std::string> value) { lockedByLabel_ = std::move(value); }
  std::string description() const override;

 private:
  std::optional<std::string> lockedByLabel_;
};
