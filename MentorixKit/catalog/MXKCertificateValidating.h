#pragma once
// Whether a student certificate may be kept and used: not larger than the
// size threshold (error 30; 28 when it has no data), and inside its validity
// dates (error 32). The combined rule stops at the first failure.

#include <cstddef>
#include <functional>

#include "platform/foundation/PFDate.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFObject.h"

class LSKCertificate;

class MXKCertificateValidating {
 public:
  virtual ~MXKCertificateValidating() = default;
  virtual bool isCertificateValid(const LSKCertificate& certificate, PFErrorRef* error) const = 0;
};

class MXKConcreteCertificateValidator : public PFObject, public MXKCertificateValidating {
 public:
  static constexpr std::size_t kDefaultSizeThreshold = 243000;
  using DateProvider = std::function<PFDate()>;

  // The default threshold and the current date.
  MXKConcreteCertificateValidator();
  MXKConcreteCertificateValidator(std::size_t sizeThreshold, DateProvider now);

  bool isCertificateValid(const LSKCertificate& certificate, PFErrorRef* error) const override;

 private:
  std::size_t sizeThreshold_;
  DateProvider now_;
};
