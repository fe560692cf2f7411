#pragma once
// A side's trusted certificates as their bytes, indexed by subject name.
// A class trusts every enrolled device, and each parsed certificate costs
// several kilobytes for as long as the TLS context lives; a handshake needs
// only the few that could anchor or sign the chain it judges. For the .cpp
// files of this layer only.

#include <openssl/x509.h>

#include <unordered_map>
#include <vector>

#include "platform/kestrix/KXTTLSCertificate.h"

namespace kxt_detail {

// A certificate's DER encoding; empty when it cannot be encoded.
PFData derOf(X509* certificate);

class TrustedCertificates {
 public:
  // False (and nothing kept) when one of them cannot be read.
  bool assign(const std::vector<KXTTLSCertificateRef>& trusted);

  // The trusted certificates that can take part in a chain from what the
  // peer presented in `store`: those named as the subject or issuer of a
  // presented certificate, and their issuers in turn. The same set of
  // anchors and issuers the whole list gives, so a chain is judged
  // exactly as before. The caller frees the stack (sk_X509_pop_free).
  STACK_OF(X509) * candidatesFor(X509_STORE_CTX* store) const;

 private:
  std::vector<KXTTLSCertificateRef> certificates_;
  std::unordered_multimap<unsigned long, std::size_t> bySubject_;
};

}  // namespace kxt_detail
