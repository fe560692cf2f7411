#pragma once
// A private key, held as its PKCS#8 DER encoding. The bytes are secret: they
// are never logged and never part of description(), and they are wiped when
// the object goes away.

#include <memory>
#include <string>

#include "platform/foundation/PFData.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFObject.h"

class LSKPrivateKey : public PFObject {
 public:
  // Nothing for data that is not a PKCS#8 private key.
  static std::shared_ptr<LSKPrivateKey> privateKeyWithData(const PFData& pkcs8, PFErrorRef* error = nullptr);
  ~LSKPrivateKey() override;

  // The PKCS#8 DER encoding, for the TLS layer and the keychain's store only.
  const PFData& dataRepresentation() const { return der_; }
  // "EC P-256", "RSA 2048", ...
  const std::string& keyDescription() const { return keyDescription_; }
  // The DER SubjectPublicKeyInfo of the matching public key.
  const PFData& publicKeyData() const { return publicKey_; }

  std::string description() const override;

  // Use privateKeyWithData.
  LSKPrivateKey(PFData der, std::string keyDescription, PFData publicKey);

 private:
  PFData der_;
  std::string keyDescription_;
  PFData publicKey_;
};

using LSKPrivateKeyRef = std::shared_ptr<LSKPrivateKey>;
