/*
 * Makes key pairs with self-signed certificates through OpenSSL, and pairs existing certificates
 * with their keys. Making one runs in a fixed order: key, empty certificate, validity, names and
 * public key, extensions, and the signature last over all of it. The finished OpenSSL objects are
 * then turned into DER and read back as the LSK certificate and key types, so a new identity holds
 * the same kind of objects as one loaded from storage. Nothing is stored here; the result lives in
 * memory only.
 */
#include "platform/lessonarykit/keychain/LSKIdentity.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <cmath>

#include "platform/foundation/PFFormat.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/keychain/LSKOpenSSLSupport.h"

namespace {

// Parses `value` in OpenSSL's configuration syntax and appends the extension. The certificate is
// given as both issuer and subject because it signs itself. X509_add_ext stores a copy, so the
// extension is freed whether or not it was added.
bool addExtension(X509* certificate, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (!extension) return false;
  const bool added = X509_add_ext(certificate, extension, -1) == 1;
  X509_EXTENSION_free(extension);
  return added;
}

// Writes 16 random bytes as the serial number straight into the certificate's own serial field.
bool setRandomSerial(X509* certificate) {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return false;
  // A set top bit would make DER put a zero byte in front. With both masks a first byte of 0x80
  // becomes 0x00 and then 0x01, and 0xFE becomes 0x7E and then 0x7F, so the number is never
  // negative and never shorter than 16 bytes.
  bytes[0] &= 0x7F;  // positive
  bytes[0] |= 0x01;  // and of full length
  BIGNUM* number = BN_bin2bn(bytes, sizeof bytes, nullptr);
  if (!number) return false;
  const bool set = BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate)) != nullptr;
  BN_free(number);
  return set;
}

}  // namespace

// Does not check that the two belong together; the factories below do or guarantee that. Both must
// be non-null, since the accessors and description() dereference them.
LSKIdentity::LSKIdentity(LSKCertificateRef certificate, LSKPrivateKeyRef privateKey)
    : certificate_(std::move(certificate)), privateKey_(std::move(privateKey)) {}

std::shared_ptr<LSKIdentity> LSKIdentity::makeIdentityWithConfiguration(const LSKIdentityConfiguration& configuration,
                                                                        PFErrorRef* error) {
  auto fail = [&](const char* what) {
    PFSetError(error, LSKErrorWithCodeAndUserInfo(LSKErrorMissingItem, {{kLSKItemNameErrorKey, what}}));
    return nullptr;
  };
  if (configuration.commonName().empty()) {
    PFSetError(error, LSKInvalidParameterError("commonName"));
    return nullptr;
  }
  // Zero, negative and sub-second intervals become one second, so the end is later than the start
  // even after both are floored: 100.7 and 101.7 give 100 and 101.
  const double lifetime = std::max(1.0, configuration.validityInterval());
  const PFDate start = configuration.validityStartDate().value_or(PFDate::now());

  lsk_ssl::PKeyPtr key(EVP_EC_gen("P-256"));
  if (!key) return fail("key pair");

  lsk_ssl::X509Ptr certificate(X509_new());
  // X.509 versions count from zero, so 2 means version 3, which extensions require.
  if (!certificate || X509_set_version(certificate.get(), 2) != 1 || !setRandomSerial(certificate.get()))
    return fail("certificate");
  const auto startTime = static_cast<time_t>(std::floor(start.timeIntervalSince1970()));
  const auto endTime = static_cast<time_t>(std::floor(start.timeIntervalSince1970() + lifetime));
  if (!ASN1_TIME_set(X509_getm_notBefore(certificate.get()), startTime) ||
      !ASN1_TIME_set(X509_getm_notAfter(certificate.get()), endTime))
    return fail("certificate validity");

  // This pointer belongs to the certificate and must not be freed; X509_set_issuer_name copies it.
  X509_NAME* name = X509_get_subject_name(certificate.get());
  const auto& cn = configuration.commonName();
  // Written as a UTF8String as it is: the class identities' common names
  // ("leader: " and two UUIDs) are longer than the 64 characters the
  // string-table check of MBSTRING input would allow.
  if (X509_NAME_add_entry_by_NID(name, NID_commonName, V_ASN1_UTF8STRING,
                                 reinterpret_cast<const unsigned char*>(cn.data()), static_cast<int>(cn.size()), -1,
                                 0) != 1 ||
      X509_set_issuer_name(certificate.get(), name) != 1 || X509_set_pubkey(certificate.get(), key.get()) != 1)
    return fail("certificate subject");
  // The "hash" identifier is computed from the certificate's public key, so the key has to be set
  // before this step.
  if (!addExtension(certificate.get(), NID_basic_constraints, "critical,CA:FALSE") ||
      !addExtension(certificate.get(), NID_key_usage, "critical,digitalSignature") ||
      !addExtension(certificate.get(), NID_ext_key_usage, "serverAuth,clientAuth") ||
      !addExtension(certificate.get(), NID_subject_key_identifier, "hash"))
    return fail("certificate extensions");
  // Signing comes after every other field is set, because a later change would no longer match the
  // signature. X509_sign returns the signature's length, hence the test for zero or less.
  if (X509_sign(certificate.get(), key.get(), EVP_sha256()) <= 0) return fail("certificate signature");

  auto cert = LSKCertificate::certificateWithData(lsk_ssl::certificateDER(certificate.get()), error);
  if (!cert) return nullptr;
  PFData keyData = lsk_ssl::privateKeyDER(key.get());
  auto privateKey = LSKPrivateKey::privateKeyWithData(keyData, error);
  // The DER copy of the key is wiped before the result is checked, so the failure path wipes it
  // too.
  OPENSSL_cleanse(keyData.data(), keyData.size());
  if (!privateKey) return nullptr;
  return std::make_shared<LSKIdentity>(std::move(cert), std::move(privateKey));
}

std::shared_ptr<LSKIdentity> LSKIdentity::identityWithCertificatePrivateKey(LSKCertificateRef certificate,
                                                                            LSKPrivateKeyRef privateKey) {
  // The empty check keeps a certificate and a key that both yield no public key from counting as a
  // match.
  if (!certificate || !privateKey || certificate->publicKeyData().empty() ||
      certificate->publicKeyData() != privateKey->publicKeyData())
    return nullptr;
  return std::make_shared<LSKIdentity>(std::move(certificate), std::move(privateKey));
}

std::string LSKIdentity::description() const {
  return PFFormat("<%@: %p; certificate = %@, privateKey = %@>", className(), this, certificate_->description(),
                  privateKey_->description());
}
