#pragma once
// What TLS needs of a certificate: its DER encoding. The keychain's
// certificates (LSKCertificate) provide it, so the task framework takes them
// without depending on the keychain layer.

#include <memory>

#include "platform/foundation/PFData.h"

class KXTTLSCertificate {
 public:
  virtual ~KXTTLSCertificate() = default;
  // One DER X.509 certificate.
  virtual const PFData& dataRepresentation() const = 0;
};

using KXTTLSCertificateRef = std::shared_ptr<const KXTTLSCertificate>;
