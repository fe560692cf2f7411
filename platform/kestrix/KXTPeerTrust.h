#pragma once
// What a secured connection learnt of its peer: the certificates it
// presented (its own first, as sent) and whether they chain to one of the
// certificates this side trusts. Immutable; made by the TLS layer.

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/PFData.h"
#include "platform/foundation/PFObject.h"

// OpenSSL's certificate (X509), for the layers that read it in their .cpp.
struct x509_st;

class KXTPeerTrust : public PFObject {
 public:
  KXTPeerTrust(std::vector<PFData> certificateChainData, std::vector<std::string> leafCommonNames,
               bool chainsToTrustedCertificate, std::shared_ptr<x509_st> parsedLeafCertificate = nullptr,
               bool resumedSession = false)
      : chain_(std::move(certificateChainData)),
        leafCommonNames_(std::move(leafCommonNames)),
        anchored_(chainsToTrustedCertificate),
        resumed_(resumedSession),
        parsedLeaf_(std::move(parsedLeafCertificate)) {}

  // DER certificates, the peer's own first. Never empty.
  const std::vector<PFData>& certificateChainData() const { return chain_; }
  const PFData& leafCertificateData() const { return chain_.front(); }
  // The common names of the peer's own certificate, in the order of its
  // subject (UTF-8).
  const std::vector<std::string>& leafCommonNames() const { return leafCommonNames_; }
  bool chainsToTrustedCertificate() const { return anchored_; }
  // The connection resumed a TLS session (KXTTLSSessionStore.h): the peer
  // presented nothing in its handshake, and these are the certificates its
  // session holds (its own alone), judged again as presented ones are.
  bool isFromResumedSession() const { return resumed_; }
  // The peer's own certificate as the handshake parsed it from exactly
  // leafCertificateData() (null when not given): a layer that reads the
  // certificate again takes it rather than decoding the bytes once more,
  // which costs about as much as the rest of judging the peer.
  x509_st* parsedLeafCertificate() const { return parsedLeaf_.get(); }

  // SHA-256 of the peer's own certificate, 64 lower-case hex digits.
  std::string leafCertificateFingerprint() const;
  std::string description() const override;

 private:
  std::vector<PFData> chain_;
  std::vector<std::string> leafCommonNames_;
  bool anchored_;
  bool resumed_;
  std::shared_ptr<x509_st> parsedLeaf_;
};

using KXTPeerTrustRef = std::shared_ptr<const KXTPeerTrust>;
