#pragma once
// The size rule, then the age rule; the first failure is the answer, so a
// certificate too large is never checked for age.

#include <memory>
#include <vector>

#include "MentorixKit/core/timers/MXKDateProviding.h"
#include "MentorixKit/protocol/MXKCertificateValidating.h"
#include "MentorixKit/protocol/MXKSizeThresholdProviding.h"

class MXKConcreteCertificateValidator : public MXKCertificateValidating {
 public:
  explicit MXKConcreteCertificateValidator(std::shared_ptr<MXKSizeThresholdProviding> sizeThresholdProvider = nullptr,
                                           std::shared_ptr<MXKDateProviding> dateProvider = nullptr);

  const std::vector<std::shared_ptr<MXKCertificateValidating>>& validators() const { return validators_; }
  [[nodiscard]] bool isCertificateValid(const LSKCertificateRef& certificate,
                                        PFErrorRef* error = nullptr) const override;

 private:
  std::vector<std::shared_ptr<MXKCertificateValidating>> validators_;
};
