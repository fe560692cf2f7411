/*
 * Holds one optional string that is either set directly or restored from a coder, and that
 * encodeWithCoder writes out again.
 */
#pragma once
// The identifier the device keeps the picture under.

#include <optional>
#include <string>

#include "platform/kestrix/KXTTaskResultObject.h"

class LSKSetUserImageResultObject : public KXTTaskResultObject {
 public:
  LSKSetUserImageResultObject() = default;
  explicit LSKSetUserImageResultObject(PFCoder& coder);

  const std::optional<std::string>& imageIdentifier() const { return imageIdentifier_; }
  void setImageIdentifier(std::optional<std::string> value) { imageIdentifier_ = std::move(value); }
  void encodeWithCoder(PFCoder& coder) const override;

 private:
  // Unset until the setter or the decoding constructor supplies a value, which keeps "no
  // identifier" distinct from an empty string.
  std::optional<std::string> imageIdentifier_;
};
