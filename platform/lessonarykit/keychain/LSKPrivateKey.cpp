/*
 * Proves the PKCS#8 bytes by parsing them, then keeps the bytes with a readable kind and the
 * public key drawn from them. The parsed OpenSSL key is dropped when the factory returns.
 */
#include "platform/lessonarykit/keychain/LSKPrivateKey.h"

#include <openssl/crypto.h>
#include <openssl/ec.h>

#include "platform/foundation/PFFormat.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/keychain/LSKOpenSSLSupport.h"

LSKPrivateKey::LSKPrivateKey(PFData der, std::string keyDescription, PFData publicKey)
    : der_(std::move(der)), keyDescription_(std::move(keyDescription)), publicKey_(std::move(publicKey)) {}

LSKPrivateKey::~LSKPrivateKey() {
  // A plain memset on memory about to be freed may be optimised away; OPENSSL_cleanse is not.
  if (!der_.empty()) OPENSSL_cleanse(der_.data(), der_.size());
}

std::shared_ptr<LSKPrivateKey> LSKPrivateKey::privateKeyWithData(const PFData& pkcs8, PFErrorRef* error) {
  auto key = lsk_ssl::parsePrivateKey(pkcs8);
  if (!key) {
    PFSetError(error, LSKInvalidParameterError("privateKey"));
    return nullptr;
  }
  std::string kind;
  if (EVP_PKEY_is_a(key.get(), "EC")) {
    char group[64] = {};
    std::size_t length = 0;
    EVP_PKEY_get_group_name(key.get(), group, sizeof group, &length);
    // Only OpenSSL's name for P-256 is replaced; other curves keep theirs, as in "EC secp384r1".
    kind = std::string("EC ") + (std::string(group) == "prime256v1" ? "P-256" : group);
  } else {
    kind = PFFormat("%@ %d", EVP_PKEY_get0_type_name(key.get()), EVP_PKEY_get_bits(key.get()));
  }
  return std::make_shared<LSKPrivateKey>(pkcs8, std::move(kind), lsk_ssl::publicKeyDER(key.get()));
}

std::string LSKPrivateKey::description() const { return PFFormat("<%@: %p; %@>", className(), this, keyDescription_); }
