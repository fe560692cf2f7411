#pragma once
// Tells a student's device that the teacher did not take what it shared:
// the item's name as the device sent it, and the error with its text, so
// the student learns why instead of waiting for an item that never arrives.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/PFFields.h"
#include "platform/kestrix/KXTTaskRequest.h"

class LSKRefuseStudentShareRequest : public KXTTaskRequest {
 public:
  LSKRefuseStudentShareRequest() = default;
  PF_CODED_FIELDS(LSKRefuseStudentShareRequest)

 public:
  const std::optional<std::string>& sharedItemName() const { return sharedItemName_; }
  void setSharedItemName(std::optional<std::string> value) { sharedItemName_ = std::move(value); }
  // An error of LSKErrorDomain.
  std::int64_t errorCode() const { return errorCode_; }
  void setErrorCode(std::int64_t value) { errorCode_ = value; }
  const std::optional<std::string>& localizedReason() const { return localizedReason_; }
  void setLocalizedReason(std::optional<std::string> value) { localizedReason_ = std::move(value); }
  std::string description() const override;

 private:
  std::optional<std::string> sharedItemName_;
  std::int64_t errorCode_ = 0;
  std::optional<std::string> localizedReason_;
};
