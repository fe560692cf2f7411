/*
 * A task result with one optional string, the answer that LSKSetUserImageRequest names as its
 * result class.
 */
#pragma once
// The identifier the device keeps the picture under.

#include <optional>
#include <string>

#include "platform/foundation/PFFields.h"
#include "platform/kestrix/KXTTaskResultObject.h"

class LSKSetUserImageResultObject : public KXTTaskResultObject {
 public:
  LSKSetUserImageResultObject() = default;
  PF_CODED_FIELDS(LSKSetUserImageResultObject)

 public:
  const std::optional<std::string>& imageIdentifier() const { return imageIdentifier_; }
  void setImageIdentifier(std::optional<std::string> value) { imageIdentifier_ = std::move(value); }
  std::string description() const override;

 private:
  // Unset until setImageIdentifier is called, so test it before reading the string.
  std::optional<std::string> imageIdentifier_;
};
