/*
 * Carries picture data and an identifier as two separate optionals. Neither setter touches the
 * other field, so whoever replaces the picture must also update the identifier to keep the pair
 * matched.
 */
#pragma once
// A user's picture and the identifier of that picture.

#include <optional>
#include <string>

#include "platform/foundation/PFData.h"
#include "platform/foundation/PFFields.h"
#include "platform/kestrix/KXTTaskResultObject.h"

class LSKFetchUserImageResultObject : public KXTTaskResultObject {
 public:
  LSKFetchUserImageResultObject() = default;
  PF_CODED_FIELDS(LSKFetchUserImageResultObject)

 public:
  // Test for a value before reading it; the optional is empty until data is set or decoded.
  const std::optional<PFData>& userImageData() const { return userImageData_; }
  void setUserImageData(std::optional<PFData> value) { userImageData_ = std::move(value); }
  const std::optional<std::string>& imageIdentifier() const { return imageIdentifier_; }
  void setImageIdentifier(std::optional<std::string> value) { imageIdentifier_ = std::move(value); }
  std::string description() const override;

 private:
  std::optional<PFData> userImageData_;
  std::optional<std::string> imageIdentifier_;
};
