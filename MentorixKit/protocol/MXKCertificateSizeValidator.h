#pragma once
// A certificate must have data of at most the threshold's size: error 28
// without data, 30 when larger.

#include <memory>

#include "MentorixKit/protocol/MXKCertificateValidating.h"
#include "MentorixKit/protocol/MXKSizeThresholdProviding.h"

class MXKCertificateSizeValidator : public MXKCertificateValidating {
 public:
  // Nothing means the standard threshold.
  explicit MXKCertificateSizeValidator(std::shared_ptr<MXKSizeThresholdProviding> sizeThresholdProvider = nullptr);

  const std::shared_ptr<MXKSizeThresholdProviding>& sizeThresholdProvider() const { return sizeThresholdProvider_; }
  [[nodiscard]] bool isCertificateValid(const LSKCertificateRef& certificate,
                                        PFErrorRef* error = nullptr) const override;

 private:
  std::shared_ptr<MXKSizeThresholdProviding> sizeThresholdProvider_;
};
