// Feeds arbitrary certificate chains, as a peer presents them in a TLS
// handshake, to the trust evaluation, against one trusted certificate.
// Input: repeated [2-byte big-endian length][DER certificate]; the first
// byte's low bit picks the side that evaluates. Every evaluation must end
// in exactly one of a trust (with the chain) and a refusal.
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/kestrix/detail/KXTTrustEvaluation.h"

namespace {

X509* trustedCertificate() {
  static X509* certificate = [] {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* made = X509_new();
    X509_set_version(made, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(made), 1);
    X509_gmtime_adj(X509_getm_notBefore(made), -3600);
    X509_gmtime_adj(X509_getm_notAfter(made), 3600);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(made), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("member: trusted"), -1, -1, 0);
    X509_set_issuer_name(made, X509_get_subject_name(made));
    X509_set_pubkey(made, key);
    X509_sign(made, key, EVP_sha256());
    EVP_PKEY_free(key);
    return made;
  }();
  return certificate;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size < 1) return 0;
  const bool server = bytes[0] & 1;
  STACK_OF(X509)* chain = sk_X509_new_null();
  std::size_t at = 1;
  while (at + 2 <= size && sk_X509_num(chain) < 12) {
    const std::size_t length = (std::size_t(bytes[at]) << 8) | bytes[at + 1];
    at += 2;
    if (length > size - at) break;
    const unsigned char* p = bytes + at;
    if (X509* certificate = d2i_X509(nullptr, &p, static_cast<long>(length))) sk_X509_push(chain, certificate);
    at += length;
  }
  if (sk_X509_num(chain) > 0) {
    X509_STORE* store = X509_STORE_new();
    X509_STORE_add_cert(store, trustedCertificate());
    X509_STORE_CTX* context = X509_STORE_CTX_new();
    X509_STORE_CTX_init(context, store, sk_X509_value(chain, 0), chain);
    X509_STORE_CTX_set_default(context, server ? "ssl_client" : "ssl_server");

    kxt_detail::TrustEvaluation evaluation;
    evaluation.role = server ? KXTRemoteConnection::SecurityRole::Server : KXTRemoteConnection::SecurityRole::Client;
    const bool goesOn = evaluation.evaluate(context);
    if (goesOn != (evaluation.trust != nullptr) || goesOn == (evaluation.refusal != nullptr)) std::abort();
    if (evaluation.trust && evaluation.trust->certificateChainData().empty()) std::abort();

    X509_STORE_CTX_free(context);
    X509_STORE_free(store);
  }
  sk_X509_pop_free(chain, X509_free);
  return 0;
}
