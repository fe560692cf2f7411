#pragma once
// Small RAII holders and conversions for the OpenSSL objects of the keychain.
// Included by .cpp files only: it brings in the OpenSSL headers.

#include <openssl/asn1.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <optional>

#include "platform/foundation/PFData.h"
#include "platform/foundation/PFDate.h"

namespace lsk_ssl {

struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
struct PKeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;
using PKeyPtr = std::unique_ptr<EVP_PKEY, PKeyFree>;

// Exactly one DER certificate, nothing otherwise (trailing bytes included).
X509Ptr parseCertificate(const PFData& der);
// PKCS#8 DER private key, nothing otherwise.
PKeyPtr parsePrivateKey(const PFData& der);
PFData certificateDER(X509* certificate);
// PKCS#8 DER; the caller wipes it when done.
PFData privateKeyDER(EVP_PKEY* key);
PFData publicKeyDER(EVP_PKEY* key);
std::optional<PFDate> dateFromASN1Time(const ASN1_TIME* time);

}  // namespace lsk_ssl
