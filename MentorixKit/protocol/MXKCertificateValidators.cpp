// The certificate rules: size, age, and both in order.

#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/protocol/MXKCertificateAgeValidator.h"
#include "MentorixKit/protocol/MXKCertificateSizeValidator.h"
#include "MentorixKit/protocol/MXKConcreteCertificateValidator.h"

// The fallback keeps sizeThresholdProvider_ from being null, which isCertificateValid relies on
// when it dereferences it unchecked.
MXKCertificateSizeValidator::MXKCertificateSizeValidator(std::shared_ptr<MXKSizeThresholdProviding> provider)
    : sizeThresholdProvider_(provider ? std::move(provider)
                                      : std::make_shared<MXKGreatCertificateFireSizeThresholdProvider>()) {}

bool MXKCertificateSizeValidator::isCertificateValid(const LSKCertificateRef& certificate, PFErrorRef* error) const {
  // A missing certificate and one with empty data give the same error, and both are ruled out
  // before the size is compared.
  if (!certificate || certificate->dataRepresentation().empty())
    return PFSetError(error, MXKError(MXKErrorCodeCertificateNotFound));
  // The limit itself passes: with a threshold of 1000 bytes, 1000 is accepted and 1001 refused.
  if (certificate->dataRepresentation().size() > sizeThresholdProvider_->sizeThreshold())
    return PFSetError(error, MXKError(MXKErrorCodeCertificateTooLarge));
  return true;
}

MXKCertificateAgeValidator::MXKCertificateAgeValidator(std::shared_ptr<MXKDateProviding> provider)
    : dateProvider_(provider ? std::move(provider) : std::make_shared<MXKCurrentDateProvider>()) {}

bool MXKCertificateAgeValidator::isCertificateValid(const LSKCertificateRef& certificate, PFErrorRef* error) const {
  // Needed when this rule is used alone; in the combined validator the size rule has already
  // refused a null certificate.
  if (!certificate) return PFSetError(error, MXKError(MXKErrorCodeCertificateNotFound));
  // The date is asked for on each call, so a certificate that passed once can fail later.
  if (!certificate->validityDateInterval().containsDate(dateProvider_->now()))
    return PFSetError(error, MXKError(MXKErrorCodeCertificateNotTemporallyValid));
  return true;
}

// The order in this list is the order of checking. Null providers are passed on, and each rule
// puts in its own default.
MXKConcreteCertificateValidator::MXKConcreteCertificateValidator(
    std::shared_ptr<MXKSizeThresholdProviding> sizeThresholdProvider, std::shared_ptr<MXKDateProviding> dateProvider)
    : validators_{std::make_shared<MXKCertificateSizeValidator>(std::move(sizeThresholdProvider)),
                  std::make_shared<MXKCertificateAgeValidator>(std::move(dateProvider))} {}

bool MXKConcreteCertificateValidator::isCertificateValid(const LSKCertificateRef& certificate,
                                                         PFErrorRef* error) const {
  for (const auto& validator : validators_) {
    // Stopping here leaves the failing rule's error in place for the caller.
    if (!validator->isCertificateValid(certificate, error)) return false;
  }
  return true;
}
