/*
 * Describes a peer's trust as text: the leaf's SHA-256 in hex, then chain length and anchoring.
 */
#include "platform/kestrix/KXTPeerTrust.h"

#include "platform/foundation/PFCrypto.h"
#include "platform/foundation/PFFormat.h"

// Hashed anew on each call; the chain must not be empty.
std::string KXTPeerTrust::leafCertificateFingerprint() const { return PFHexEncode(PFSHA256(leafCertificateData())); }

std::string KXTPeerTrust::description() const {
  return PFFormat("<%@: %p; leaf = %@, certificates = %zu, %@%@>", className(), static_cast<const void*>(this),
                  leafCertificateFingerprint(), chain_.size(), anchored_ ? "trusted" : "not anchored",
                  resumed_ ? ", resumed" : "");
}
