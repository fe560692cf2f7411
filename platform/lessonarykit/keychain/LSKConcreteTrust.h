#pragma once
// A peer's trust (KXTPeerTrust, from a secured connection) read as keychain
// certificates: the peer's own certificate, its common names and the
// fingerprints of what it presented.

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/PFObject.h"
#include "platform/kestrix/KXTPeerTrust.h"
#include "platform/lessonarykit/keychain/LSKCertificate.h"

class LSKConcreteTrust : public PFObject {
 public:
  explicit LSKConcreteTrust(KXTPeerTrustRef trust);

  const KXTPeerTrustRef& trust() const { return trust_; }
  // The presented certificates that can be read, the peer's own first.
  const std::vector<LSKCertificateRef>& certificates() const { return certificates_; }
  // The peer's own certificate; nothing when it cannot be read.
  LSKCertificateRef leafCertificate() const { return leaf_; }
  // The leaf's common names in the order of its subject (none without a leaf).
  std::vector<std::string> commonNames() const;
  // SHA-256 (64 lower-case hex digits) of each presented certificate, in order.
  std::vector<std::string> certificateFingerprints() const;
  // The certificates chain to one this side trusts.
  bool isTrusted() const { return trust_ && trust_->chainsToTrustedCertificate(); }

  std::string description() const override;

 private:
  KXTPeerTrustRef trust_;
  std::vector<LSKCertificateRef> certificates_;
  LSKCertificateRef leaf_;
};

using LSKConcreteTrustRef = std::shared_ptr<LSKConcreteTrust>;
