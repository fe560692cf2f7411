#pragma once
// One rule a student certificate must pass before the daemon keeps or uses
// it. Validators hold no mutable state and may run anywhere.

#include "platform/foundation/PFError.h"
#include "platform/lessonarykit/keychain/LSKCertificate.h"

class MXKCertificateValidating {
 public:
  virtual ~MXKCertificateValidating() = default;
  [[nodiscard]] virtual bool isCertificateValid(const LSKCertificateRef& certificate,
                                                PFErrorRef* error = nullptr) const = 0;
};
