/*
 * Converts certificates, keys and times between DER or ASN.1 form and the types used here. Parsers
 * answer null and encoders empty data on failure.
 */
#include "platform/lessonarykit/keychain/LSKOpenSSLSupport.h"

#include <openssl/crypto.h>

#include <ctime>

namespace lsk_ssl {

X509Ptr parseCertificate(const PFData& der) {
  if (der.empty() || der.size() > (64u << 20)) return nullptr;
  const unsigned char* p = der.data();
  X509Ptr certificate(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
  // d2i_X509 moves p past the bytes it read. A 900-byte certificate in 902 bytes of data leaves p
  // two short of the end, so it is refused.
  if (!certificate || p != der.data() + der.size()) return nullptr;
  return certificate;
}

PKeyPtr parsePrivateKey(const PFData& der) {
  if (der.empty() || der.size() > (1u << 20)) return nullptr;
  const unsigned char* p = der.data();
  PKCS8_PRIV_KEY_INFO* info = d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, static_cast<long>(der.size()));
  if (!info) return nullptr;
  const bool whole = p == der.data() + der.size();
  PKeyPtr key(EVP_PKCS82PKEY(info));
  PKCS8_PRIV_KEY_INFO_free(info);
  return whole ? std::move(key) : nullptr;
}

PFData certificateDER(X509* certificate) {
  unsigned char* out = nullptr;
  // With out null, OpenSSL allocates the buffer itself, so it has to be released with OPENSSL_free
  // once copied.
  const int length = i2d_X509(certificate, &out);
  if (length <= 0) return {};
  PFData data(out, out + length);
  OPENSSL_free(out);
  return data;
}

PFData privateKeyDER(EVP_PKEY* key) {
  PKCS8_PRIV_KEY_INFO* info = EVP_PKEY2PKCS8(key);
  if (!info) return {};
  unsigned char* out = nullptr;
  const int length = i2d_PKCS8_PRIV_KEY_INFO(info, &out);
  PKCS8_PRIV_KEY_INFO_free(info);
  if (length <= 0) return {};
  PFData data(out, out + length);
  // This buffer holds the private key in clear, so it is zeroed before it is freed.
  OPENSSL_clear_free(out, static_cast<std::size_t>(length));
  return data;
}

PFData publicKeyDER(EVP_PKEY* key) {
  unsigned char* out = nullptr;
  const int length = i2d_PUBKEY(key, &out);
  if (length <= 0) return {};
  PFData data(out, out + length);
  OPENSSL_free(out);
  return data;
}

std::optional<PFDate> dateFromASN1Time(const ASN1_TIME* time) {
  struct tm parts {};
  // The null test matters: ASN1_TIME_to_tm takes null to mean the current time.
  if (!time || ASN1_TIME_to_tm(time, &parts) != 1) return std::nullopt;
  return PFDate::dateWithTimeIntervalSince1970(static_cast<double>(timegm(&parts)));
}

}  // namespace lsk_ssl
