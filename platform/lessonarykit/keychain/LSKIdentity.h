#pragma once
// A certificate with its private key. Secured connections present it.

#include <memory>

#include "platform/kestrix/KXTTLSIdentity.h"
#include "platform/lessonarykit/keychain/LSKCertificate.h"
#include "platform/lessonarykit/keychain/LSKIdentityConfiguration.h"
#include "platform/lessonarykit/keychain/LSKPrivateKey.h"

class LSKIdentity : public PFObject, public KXTTLSIdentity {
 public:
  // A new EC P-256 key pair and a self-signed certificate for it (subject and
  // issuer the configuration's common name, SHA-256 signature, usable for TLS
  // client and server authentication). Nothing, with the reason through
  // `error`, when the key or certificate cannot be made.
  static std::shared_ptr<LSKIdentity> makeIdentityWithConfiguration(const LSKIdentityConfiguration& configuration,
                                                                    PFErrorRef* error = nullptr);
  // Pairs a certificate with its key; nothing when the key does not belong to
  // the certificate.
  static std::shared_ptr<LSKIdentity> identityWithCertificatePrivateKey(LSKCertificateRef certificate,
                                                                        LSKPrivateKeyRef privateKey);

  const LSKCertificateRef& certificate() const { return certificate_; }
  const LSKPrivateKeyRef& privateKey() const { return privateKey_; }

  const PFData& certificateDataRepresentation() const override { return certificate_->dataRepresentation(); }
  // For the TLS layer only.
  const PFData& privateKeyDataRepresentation() const override { return privateKey_->dataRepresentation(); }

  std::string description() const override;

  LSKIdentity(LSKCertificateRef certificate, LSKPrivateKeyRef privateKey);

 private:
  LSKCertificateRef certificate_;
  LSKPrivateKeyRef privateKey_;
};

using LSKIdentityRef = std::shared_ptr<LSKIdentity>;
