#pragma once
// A certificate's validity must contain the provider's now (both ends
// included); error 32 otherwise, 28 without a certificate.

#include <memory>

#include "MentorixKit/core/timers/MXKDateProviding.h"
#include "MentorixKit/protocol/MXKCertificateValidating.h"

class MXKCertificateAgeValidator : public MXKCertificateValidating {
 public:
  // Nothing means the current date.
  explicit MXKCertificateAgeValidator(std::shared_ptr<MXKDateProviding> dateProvider = nullptr);

  const std::shared_ptr<MXKDateProviding>& dateProvider() const { return dateProvider_; }
  [[nodiscard]] bool isCertificateValid(const LSKCertificateRef& certificate,
                                        PFErrorRef* error = nullptr) const override;

 private:
  std::shared_ptr<MXKDateProviding> dateProvider_;
};
