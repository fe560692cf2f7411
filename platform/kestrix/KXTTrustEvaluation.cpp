// The decision about a peer's certificates (see KXTRemoteConnection.h).
#include "platform/kestrix/detail/KXTTrustEvaluation.h"

#include <openssl/objects.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <memory>
#include <mutex>
#include <set>

#include "platform/foundation/PFCrypto.h"
#include "platform/foundation/PFDate.h"
#include "platform/foundation/PFFormat.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/detail/KXTTrustedCertificates.h"

namespace kxt_detail {
namespace {

PFErrorRef refused(const std::string& reason) {
  return KXTErrorWithCodeAndUserInfo(KXTErrorPeerNotTrusted, {{PFLocalizedFailureReasonErrorKey, reason}});
}

// A chain that ends for want of an issuer: the peer may still be allowed by
// the trust decision. Every other failure is a refusal.
bool isMissingAnchor(int code) {
  switch (code) {
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
      return true;
    default:
      return false;
  }
}

std::vector<std::string> commonNamesOf(X509* certificate) {
  std::vector<std::string> names;
  X509_NAME* subject = X509_get_subject_name(certificate);
  for (int i = X509_NAME_get_index_by_NID(subject, NID_commonName, -1); i >= 0;
       i = X509_NAME_get_index_by_NID(subject, NID_commonName, i)) {
    unsigned char* utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, i)));
    if (length < 0) continue;
    names.emplace_back(reinterpret_cast<char*>(utf8), static_cast<std::size_t>(length));
    OPENSSL_free(utf8);
  }
  return names;
}

bool issues(X509* issuer, X509* certificate) {
  return X509_NAME_cmp(X509_get_subject_name(issuer), X509_get_issuer_name(certificate)) == 0;
}

bool signs(X509* issuer, X509* certificate) {
  EVP_PKEY* key = X509_get0_pubkey(issuer);
  return key && X509_verify(certificate, key) == 1;
}

// Whether a self-issued certificate's signature verifies depends on its
// bytes alone. A device presents its own one each time it connects (its
// invitation, then its class, then every return), and the verification
// was the largest part of judging it; the bytes whose signature verified
// are kept by their SHA-256, a bounded number of them.
class SelfSignedVerified {
 public:
  bool signs(X509* certificate, const PFData& der) {
    const PFData digest = PFSHA256(der);
    {
      std::lock_guard lock(mutex_);
      if (verified_.count(digest)) return true;
    }
    if (!kxt_detail::signs(certificate, certificate)) return false;
    std::lock_guard lock(mutex_);
    if (verified_.size() >= kKept) verified_.clear();
    verified_.insert(digest);
    return true;
  }

 private:
  static constexpr std::size_t kKept = 4096;
  std::mutex mutex_;
  std::set<PFData> verified_;
};

SelfSignedVerified& selfSignedVerified() {
  static auto* verified = new SelfSignedVerified();
  return *verified;
}

// The certificate's signature verifies against its issuer: itself when
// self-issued, the next one presented when that one names it, else every
// trusted certificate of the issuer's name (one must sign it). An issuer
// known nowhere is left to the chain check.
bool isSignedByItsIssuer(X509_STORE_CTX* store, const std::vector<X509*>& chain, const std::vector<PFData>& chainData,
                         std::size_t index) {
  X509* certificate = chain[index];
  if (issues(certificate, certificate)) return selfSignedVerified().signs(certificate, chainData[index]);
  if (index + 1 < chain.size() && issues(chain[index + 1], certificate)) return signs(chain[index + 1], certificate);
  STACK_OF(X509)* named = X509_STORE_CTX_get_lookup_certs(store)(store, X509_get_issuer_name(certificate));
  if (!named) return true;
  bool signedByOne = sk_X509_num(named) == 0;
  for (int i = 0; i < sk_X509_num(named) && !signedByOne; ++i) signedByOne = signs(sk_X509_value(named, i), certificate);
  sk_X509_pop_free(named, X509_free);
  return signedByOne;
}

}  // namespace

bool TrustEvaluation::evaluate(X509_STORE_CTX* store) {
  trust.reset();
  refusal.reset();
  auto refuse = [&](const std::string& reason) {
    refusal = refused(reason);
    X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
    return false;
  };

  // 1. What the peer presented, its own certificate first.
  X509* leaf = X509_STORE_CTX_get0_cert(store);
  if (!leaf) return refuse("The peer presented no certificate.");
  std::vector<X509*> chain{leaf};
  if (STACK_OF(X509)* presented = X509_STORE_CTX_get0_untrusted(store)) {
    for (int i = 0; i < sk_X509_num(presented); ++i) {
      X509* certificate = sk_X509_value(presented, i);
      if (X509_cmp(certificate, leaf) != 0) chain.push_back(certificate);
    }
  }
  if (static_cast<int>(chain.size()) > kMaximumPeerChainLength)
    return refuse(PFFormat("The peer presented %zu certificates.", chain.size()));
  std::vector<PFData> chainData;
  for (X509* certificate : chain) {
    chainData.push_back(derOf(certificate));
    if (chainData.back().empty()) return refuse("A certificate of the peer cannot be encoded.");
  }

  // 2. Dates and signatures of everything presented.
  time_t now = static_cast<time_t>(PFDate::now().timeIntervalSince1970());
  for (std::size_t i = 0; i < chain.size(); ++i) {
    X509* certificate = chain[i];
    if (X509_cmp_time(X509_get0_notBefore(certificate), &now) >= 0)
      return refuse(i == 0 ? "The peer's certificate is not valid yet." : "A certificate of the peer is not valid yet.");
    if (X509_cmp_time(X509_get0_notAfter(certificate), &now) <= 0)
      return refuse(i == 0 ? "The peer's certificate has expired." : "A certificate of the peer has expired.");
    if (!isSignedByItsIssuer(store, chain, chainData, i)) return refuse("A certificate of the peer is wrongly signed.");
  }

  // 3. What the peer's own certificate may be used for.
  const int purpose = role == KXTRemoteConnection::SecurityRole::Server ? X509_PURPOSE_SSL_CLIENT : X509_PURPOSE_SSL_SERVER;
  if (X509_check_purpose(leaf, purpose, 0) != 1)
    return refuse(role == KXTRemoteConnection::SecurityRole::Server
                      ? "The peer's certificate is not for TLS client authentication."
                      : "The peer's certificate is not for TLS server authentication.");

  // 4. The policies of the layer that owns the connection.
  auto names = commonNamesOf(leaf);
  // Held as long as the trust: the connection's session holds it anyway.
  std::shared_ptr<x509_st> parsedLeaf;
  if (X509_up_ref(leaf) == 1) parsedLeaf = std::shared_ptr<x509_st>(leaf, X509_free);
  auto candidate = std::make_shared<KXTPeerTrust>(chainData, names, false, parsedLeaf, fromSession);
  for (const auto& policy : policies) {
    PFErrorRef error;
    if (!policy->evaluateTrust(candidate, &error)) {
      PFValue::Dictionary userInfo{
          {PFLocalizedFailureReasonErrorKey, PFFormat("The peer's certificate fails the policy %@.", policy->policyName())}};
      if (error) userInfo.emplace(PFUnderlyingErrorKey, PFErrorValue(error));
      refusal = KXTErrorWithCodeAndUserInfo(KXTErrorPeerNotTrusted, std::move(userInfo));
      X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
      return false;
    }
  }

  // 5. A chain to a trusted certificate. Dates were checked above against
  // the one clock; a trusted certificate may itself be the peer's.
  X509_VERIFY_PARAM* parameters = X509_STORE_CTX_get0_param(store);
  X509_VERIFY_PARAM_set_flags(parameters, X509_V_FLAG_NO_CHECK_TIME | X509_V_FLAG_PARTIAL_CHAIN);
  const bool anchored = X509_verify_cert(store) == 1;
  if (!anchored) {
    const int code = X509_STORE_CTX_get_error(store);
    if (!isMissingAnchor(code))
      return refuse(PFFormat("The peer's certificate chain fails: %@.", X509_verify_cert_error_string(code)));
  }
  X509_STORE_CTX_set_error(store, X509_V_OK);
  trust = anchored ? std::make_shared<KXTPeerTrust>(std::move(chainData), std::move(names), true, std::move(parsedLeaf),
                                                    fromSession)
                   : std::move(candidate);
  return true;
}

}  // namespace kxt_detail
