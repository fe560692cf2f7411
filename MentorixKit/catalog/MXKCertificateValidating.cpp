/*
 * Checks a certificate's encoded bytes and then its dates, reporting the first failure through
 * error and returning false.
 */
#include "MentorixKit/catalog/MXKCertificateValidating.h"

#include "MentorixKit/catalog/MXKConfigurationError.h"
#include "MentorixKit/core/MXKError.h"
#include "platform/lessonarykit/LSKCertificate.h"

MXKConcreteCertificateValidator::MXKConcreteCertificateValidator()
    : MXKConcreteCertificateValidator(kDefaultSizeThreshold, [] { return PFDate::now(); }) {}

MXKConcreteCertificateValidator::MXKConcreteCertificateValidator(std::size_t sizeThreshold, DateProvider now)
    : sizeThreshold_(sizeThreshold), now_(std::move(now)) {}

bool MXKConcreteCertificateValidator::isCertificateValid(const LSKCertificate& certificate, PFErrorRef* error) const {
  const PFData& data = certificate.dataRepresentation();
  if (data.empty()) return MXKSetError(error, MXKError(MXKErrorCodeCertificateNotFound));
  // The limit itself is allowed: by default 243000 bytes pass this test and 243001 fail.
  if (data.size() > sizeThreshold_) return MXKSetError(error, MXKError(MXKErrorCodeCertificateTooLarge));
  // The date provider is asked at each check, so a long-lived validator notices when a certificate
  // expires.
  if (!certificate.validityDateInterval().containsDate(now_())) {
    return MXKSetError(error, MXKError(MXKErrorCodeCertificateNotTemporallyValid));
  }
  return true;
}
