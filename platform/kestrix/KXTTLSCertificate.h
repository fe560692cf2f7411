#pragma once
// What TLS needs of a certificate: its DER encoding. The keychain's
// certificates (LSKCertificate) provide it, so the task framework takes them
// without depending on the keychain layer.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/PFData.h"

class KXTTLSCertificate {
 public:
  virtual ~KXTTLSCertificate() = default;
  // One DER X.509 certificate.
  virtual const PFData& dataRepresentation() const = 0;
  // SHA-256 of the DER encoding as 64 lower-case hex digits. A certificate
  // that knows it already gives it, so a changed trusted set costs no
  // hashing of the certificates it keeps.
  virtual std::string sha256Hex() const;
  // The subject name's hash as X509_NAME_hash_ex gives it, when the
  // certificate was parsed already (and found to be exactly one DER
  // certificate): the TLS layer then indexes it without parsing it again.
  virtual std::optional<unsigned long> subjectNameHash() const { return std::nullopt; }
};

using KXTTLSCertificateRef = std::shared_ptr<const KXTTLSCertificate>;
