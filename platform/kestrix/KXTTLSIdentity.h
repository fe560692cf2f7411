#pragma once
// What TLS needs of an identity: the certificate it presents and the private
// key that proves it. The keychain's identities (LSKIdentity) provide it. The
// key's bytes go to the TLS library only: they are never logged or described.

#include <memory>

#include "platform/foundation/PFData.h"

class KXTTLSIdentity {
 public:
  virtual ~KXTTLSIdentity() = default;
  // One DER X.509 certificate.
  virtual const PFData& certificateDataRepresentation() const = 0;
  // The PKCS#8 DER private key of that certificate.
  virtual const PFData& privateKeyDataRepresentation() const = 0;
};

using KXTTLSIdentityRef = std::shared_ptr<const KXTTLSIdentity>;
