/*
 * Wraps a connection's peer trust and turns its chain into certificate objects once, at
 * construction. Names come from the parsed leaf, while fingerprints are taken from the raw chain
 * data.
 */
#include "platform/lessonarykit/keychain/LSKConcreteTrust.h"

#include "platform/foundation/PFCrypto.h"
#include "platform/foundation/PFFormat.h"

LSKConcreteTrust::LSKConcreteTrust(KXTPeerTrustRef trust) : trust_(std::move(trust)) {
  if (!trust_) return;
  const auto& chain = trust_->certificateChainData();
  for (std::size_t i = 0; i < chain.size(); ++i) {
    // The handshake parsed the peer's own certificate already.
    auto certificate = i == 0 ? LSKCertificate::certificateWithDataParsedAs(chain[i], trust_->parsedLeafCertificate())
                              : LSKCertificate::certificateWithData(chain[i]);
    // Set even when null, and before the move below empties `certificate`. If the leaf does not
    // parse, later certificates are still collected, so the first of `certificates_` need not be
    // the leaf.
    if (i == 0) leaf_ = certificate;
    if (certificate) certificates_.push_back(std::move(certificate));
  }
}

std::vector<std::string> LSKConcreteTrust::commonNames() const {
  return leaf_ ? leaf_->commonNames() : std::vector<std::string>{};
}

std::vector<std::string> LSKConcreteTrust::certificateFingerprints() const {
  std::vector<std::string> fingerprints;
  if (!trust_) return fingerprints;
  // Hashing the raw data keeps one fingerprint per chain entry, in chain order, including entries
  // that did not parse.
  for (const auto& data : trust_->certificateChainData()) fingerprints.push_back(PFHexEncode(PFSHA256(data)));
  return fingerprints;
}

std::string LSKConcreteTrust::description() const {
  return PFFormat("<%@: %p; leaf = %@, %@>", className(), static_cast<const void*>(this),
                  leaf_ ? leaf_->description() : std::string("(none)"), isTrusted() ? "trusted" : "not trusted");
}
