// The system libraries the foundation and the layers above it call (OpenSSL's
// libcrypto for digests, randomness, keys and certificates; libuuid;
// libplist for XML property lists), loaded at their first call
// (PFLoadedFunctions.h says how and why): a program that only starts, as the
// tool with nothing to do, never loads them.

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/conf.h>
#include <openssl/crypto.h>
#include <openssl/decoder.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <plist/plist.h>
#include <strings.h>
#include <uuid/uuid.h>

#include <cstdarg>

#include "platform/foundation/PFLoadedFunctions.h"

// Defines C functions under the names the OpenSSL, libuuid and libplist headers declare, each
// passing its call on to the real function. Every library line makes an accessor around one static
// PFLoadedLibrary, so it must come before the entries that name it. An entry's first call goes
// through that accessor to look up the symbol and keeps the pointer in its own static; later calls
// use the pointer directly. The number must equal the header's parameter count: RAND_bytes with 2
// takes a0 and a1 and returns function(a0, a1). Header macros need the function they expand to, as
// OPENSSL_free needs CRYPTO_free.
PF_LOADED_LIBRARY(libcrypto, "libcrypto.so.3")
PF_LOADED_LIBRARY(libuuid, "libuuid.so.1")
PF_LOADED_LIBRARY(libplist, "libplist-2.0.so.3")

PF_LOADED_FUNCTION(libcrypto, ASN1_STRING_to_UTF8, 2)
PF_LOADED_FUNCTION(libcrypto, ASN1_TIME_set, 2)
PF_LOADED_FUNCTION(libcrypto, ASN1_TIME_to_tm, 2)
PF_LOADED_FUNCTION(libcrypto, BIO_clear_flags, 2)
PF_LOADED_FUNCTION(libcrypto, BIO_get_data, 1)
PF_LOADED_FUNCTION(libcrypto, BIO_get_new_index, 0)
PF_LOADED_FUNCTION(libcrypto, BIO_meth_new, 2)
PF_LOADED_FUNCTION(libcrypto, BIO_meth_set_create, 2)
PF_LOADED_FUNCTION(libcrypto, BIO_meth_set_ctrl, 2)
PF_LOADED_FUNCTION(libcrypto, BIO_meth_set_read_ex, 2)
PF_LOADED_FUNCTION(libcrypto, BIO_meth_set_write_ex, 2)
PF_LOADED_FUNCTION(libcrypto, BIO_new, 1)
PF_LOADED_FUNCTION(libcrypto, BIO_set_data, 2)
PF_LOADED_FUNCTION(libcrypto, BIO_set_flags, 2)
PF_LOADED_FUNCTION(libcrypto, BIO_set_init, 2)
PF_LOADED_FUNCTION(libcrypto, BN_bin2bn, 3)
PF_LOADED_FUNCTION(libcrypto, BN_free, 1)
PF_LOADED_FUNCTION(libcrypto, BN_to_ASN1_INTEGER, 2)
PF_LOADED_FUNCTION(libcrypto, CONF_modules_unload, 1)
PF_LOADED_FUNCTION(libcrypto, CRYPTO_clear_free, 4)
PF_LOADED_FUNCTION(libcrypto, CRYPTO_free, 3)
PF_LOADED_FUNCTION(libcrypto, CRYPTO_get_ex_new_index, 6)
PF_LOADED_FUNCTION(libcrypto, ERR_clear_error, 0)
PF_LOADED_FUNCTION(libcrypto, ERR_error_string_n, 3)
PF_LOADED_FUNCTION(libcrypto, ERR_get_error, 0)
PF_LOADED_FUNCTION(libcrypto, ERR_lib_error_string, 1)
PF_LOADED_FUNCTION(libcrypto, ERR_pop_to_mark, 0)
PF_LOADED_FUNCTION(libcrypto, ERR_reason_error_string, 1)
PF_LOADED_FUNCTION(libcrypto, ERR_set_mark, 0)
PF_LOADED_FUNCTION(libcrypto, EVP_Digest, 6)
PF_LOADED_FUNCTION(libcrypto, EVP_EncodeBlock, 3)
PF_LOADED_FUNCTION(libcrypto, EVP_MD_get_size, 1)
PF_LOADED_FUNCTION(libcrypto, EVP_PKCS82PKEY, 1)
PF_LOADED_FUNCTION(libcrypto, EVP_PKEY2PKCS8, 1)
PF_LOADED_FUNCTION(libcrypto, EVP_PKEY_free, 1)
PF_LOADED_FUNCTION(libcrypto, EVP_PKEY_get0_type_name, 1)
PF_LOADED_FUNCTION(libcrypto, EVP_PKEY_get_bits, 1)
PF_LOADED_FUNCTION(libcrypto, EVP_PKEY_get_group_name, 4)
PF_LOADED_FUNCTION(libcrypto, EVP_PKEY_is_a, 2)
PF_LOADED_FUNCTION(libcrypto, EVP_sha1, 0)
PF_LOADED_FUNCTION(libcrypto, EVP_sha256, 0)
PF_LOADED_FUNCTION(libcrypto, OPENSSL_cleanse, 2)
PF_LOADED_FUNCTION(libcrypto, OPENSSL_sk_new_null, 0)
PF_LOADED_FUNCTION(libcrypto, OPENSSL_sk_num, 1)
PF_LOADED_FUNCTION(libcrypto, OPENSSL_sk_pop_free, 2)
PF_LOADED_FUNCTION(libcrypto, OPENSSL_sk_push, 2)
PF_LOADED_FUNCTION(libcrypto, OPENSSL_sk_value, 2)
PF_LOADED_FUNCTION(libcrypto, OSSL_DECODER_CTX_new_for_pkey, 7)
PF_LOADED_FUNCTION(libcrypto, OSSL_DECODER_from_data, 3)
PF_LOADED_FUNCTION(libcrypto, PKCS8_PRIV_KEY_INFO_free, 1)
PF_LOADED_FUNCTION(libcrypto, RAND_bytes, 2)
PF_LOADED_FUNCTION(libcrypto, X509V3_EXT_conf_nid, 4)
PF_LOADED_FUNCTION(libcrypto, X509V3_set_ctx, 6)
PF_LOADED_FUNCTION(libcrypto, X509_EXTENSION_free, 1)
PF_LOADED_FUNCTION(libcrypto, X509_NAME_ENTRY_get_data, 1)
PF_LOADED_FUNCTION(libcrypto, X509_NAME_add_entry_by_NID, 7)
PF_LOADED_FUNCTION(libcrypto, X509_NAME_cmp, 2)
PF_LOADED_FUNCTION(libcrypto, X509_NAME_get_entry, 2)
PF_LOADED_FUNCTION(libcrypto, X509_NAME_get_index_by_NID, 3)
PF_LOADED_FUNCTION(libcrypto, X509_NAME_hash_ex, 4)
PF_LOADED_FUNCTION(libcrypto, X509_STORE_CTX_free, 1)
PF_LOADED_FUNCTION(libcrypto, X509_STORE_CTX_get0_cert, 1)
PF_LOADED_FUNCTION(libcrypto, X509_STORE_CTX_get0_param, 1)
PF_LOADED_FUNCTION(libcrypto, X509_STORE_CTX_get0_untrusted, 1)
PF_LOADED_FUNCTION(libcrypto, X509_STORE_CTX_get_error, 1)
PF_LOADED_FUNCTION(libcrypto, X509_STORE_CTX_get_ex_data, 2)
PF_LOADED_FUNCTION(libcrypto, X509_STORE_CTX_get_lookup_certs, 1)
PF_LOADED_FUNCTION(libcrypto, X509_STORE_CTX_init, 4)
PF_LOADED_FUNCTION(libcrypto, X509_STORE_CTX_new, 0)
PF_LOADED_FUNCTION(libcrypto, X509_STORE_CTX_set0_trusted_stack, 2)
PF_LOADED_FUNCTION(libcrypto, X509_STORE_CTX_set_default, 2)
PF_LOADED_FUNCTION(libcrypto, X509_STORE_CTX_set_error, 2)
PF_LOADED_FUNCTION(libcrypto, X509_STORE_CTX_set_ex_data, 3)
PF_LOADED_FUNCTION(libcrypto, X509_VERIFY_PARAM_set1, 2)
PF_LOADED_FUNCTION(libcrypto, X509_VERIFY_PARAM_set_flags, 2)
PF_LOADED_FUNCTION(libcrypto, X509_add_ext, 3)
PF_LOADED_FUNCTION(libcrypto, X509_check_private_key, 2)
PF_LOADED_FUNCTION(libcrypto, X509_check_purpose, 3)
PF_LOADED_FUNCTION(libcrypto, X509_cmp, 2)
PF_LOADED_FUNCTION(libcrypto, X509_cmp_time, 2)
PF_LOADED_FUNCTION(libcrypto, X509_free, 1)
PF_LOADED_FUNCTION(libcrypto, X509_get0_notAfter, 1)
PF_LOADED_FUNCTION(libcrypto, X509_get0_notBefore, 1)
PF_LOADED_FUNCTION(libcrypto, X509_get0_pubkey, 1)
PF_LOADED_FUNCTION(libcrypto, X509_get_issuer_name, 1)
PF_LOADED_FUNCTION(libcrypto, X509_get_serialNumber, 1)
PF_LOADED_FUNCTION(libcrypto, X509_get_subject_name, 1)
PF_LOADED_FUNCTION(libcrypto, X509_getm_notAfter, 1)
PF_LOADED_FUNCTION(libcrypto, X509_getm_notBefore, 1)
PF_LOADED_FUNCTION(libcrypto, X509_new, 0)
PF_LOADED_FUNCTION(libcrypto, X509_set_issuer_name, 2)
PF_LOADED_FUNCTION(libcrypto, X509_set_pubkey, 2)
PF_LOADED_FUNCTION(libcrypto, X509_set_version, 2)
PF_LOADED_FUNCTION(libcrypto, X509_sign, 3)
PF_LOADED_FUNCTION(libcrypto, X509_up_ref, 1)
PF_LOADED_FUNCTION(libcrypto, X509_verify, 2)
PF_LOADED_FUNCTION(libcrypto, X509_verify_cert, 1)
PF_LOADED_FUNCTION(libcrypto, X509_verify_cert_error_string, 1)
PF_LOADED_FUNCTION(libcrypto, d2i_AutoPrivateKey, 3)
PF_LOADED_FUNCTION(libcrypto, d2i_PKCS8_PRIV_KEY_INFO, 3)
PF_LOADED_FUNCTION(libcrypto, d2i_X509, 3)
PF_LOADED_FUNCTION(libcrypto, i2d_PKCS8_PRIV_KEY_INFO, 2)
PF_LOADED_FUNCTION(libcrypto, i2d_PUBKEY, 2)
PF_LOADED_FUNCTION(libcrypto, i2d_X509, 2)

// Variadic: what follows the key type depends on it, as OpenSSL documents
// (EVP_RSA_gen, EVP_EC_gen and the rest): an RSA key's size in bits, an
// elliptic curve's name, nothing for any other type.
extern "C" __attribute__((visibility("hidden"))) EVP_PKEY* EVP_PKEY_Q_keygen(OSSL_LIB_CTX* context, const char* properties,
                                                                             const char* type, ...) {
  // The binding step is shared with the generated functions, but the rest is written out because
  // Signature has no specialization for a type ending in an ellipsis. bound needs only the whole
  // function type, so the pointer stays variadic and the calls below use the variadic calling
  // convention. The static is set once, even if several threads make the first call together.
  PF_LOADED_FUNCTION_BOUND_(libcrypto, EVP_PKEY_Q_keygen);
  std::va_list arguments;
  // Reading starts after type, the last named parameter. The list itself can't be handed on, since
  // the real function takes an ellipsis and not a va_list, so each extra argument has to be read
  // here with its exact type and passed again.
  va_start(arguments, type);
  EVP_PKEY* key = nullptr;
  // The match ignores case, as OpenSSL's own does, so "rsa" takes this branch too. The two must
  // agree: if "rsa" fell through to the last branch, its size would be dropped and OpenSSL would
  // read an argument that was never passed. type must not be null, since strcasecmp reads it.
  if (::strcasecmp(type, "RSA") == 0) {
    // The caller must pass a real size_t, as EVP_RSA_gen does with its cast. A plain 2048 is an
    // int, and reading it as a size_t is undefined. With (size_t)2048 the value read is 2048 and
    // goes on unchanged.
    key = function(context, properties, type, va_arg(arguments, size_t));
  } else if (::strcasecmp(type, "EC") == 0) {
    // Only the pointer to the curve name, such as "P-256", is passed on; the text is not copied,
    // so it must stay valid until the call returns.
    key = function(context, properties, type, va_arg(arguments, char*));
  } else {
    // Types such as "ED25519" come with no extra argument, and reading one that was not passed
    // would be undefined, so the list is left untouched. A type that does take an argument would
    // need a branch of its own above.
    key = function(context, properties, type);
  }
  // va_end has to run in the function that called va_start, which is why the branches store the
  // key instead of returning it at once.
  va_end(arguments);
  // Null when OpenSSL could not make the key, with the reason left in its error queue. Otherwise
  // the caller owns the key and releases it with EVP_PKEY_free.
  return key;
}

// The first macro argument decides which library is opened, so making a UUID loads libuuid without
// touching libcrypto or libplist. uuid_t is an array type, which a function's type turns into a
// pointer, so the generated parameters are pointers to the caller's 16 bytes and results are
// written there directly. Functions returning void fit the same macro, because C++ lets a void
// function return a void call.
PF_LOADED_FUNCTION(libuuid, uuid_generate_random, 1)
PF_LOADED_FUNCTION(libuuid, uuid_is_null, 1)
PF_LOADED_FUNCTION(libuuid, uuid_parse, 2)
PF_LOADED_FUNCTION(libuuid, uuid_unparse_upper, 2)

PF_LOADED_FUNCTION(libplist, plist_array_append_item, 2)
PF_LOADED_FUNCTION(libplist, plist_array_get_item, 2)
PF_LOADED_FUNCTION(libplist, plist_array_get_size, 1)
PF_LOADED_FUNCTION(libplist, plist_dict_new_iter, 2)
PF_LOADED_FUNCTION(libplist, plist_dict_next_item, 4)
PF_LOADED_FUNCTION(libplist, plist_dict_set_item, 3)
PF_LOADED_FUNCTION(libplist, plist_free, 1)
PF_LOADED_FUNCTION(libplist, plist_from_xml, 3)
PF_LOADED_FUNCTION(libplist, plist_get_bool_val, 2)
PF_LOADED_FUNCTION(libplist, plist_get_data_ptr, 2)
PF_LOADED_FUNCTION(libplist, plist_get_date_val, 3)
PF_LOADED_FUNCTION(libplist, plist_get_node_type, 1)
PF_LOADED_FUNCTION(libplist, plist_get_real_val, 2)
PF_LOADED_FUNCTION(libplist, plist_get_string_ptr, 2)
PF_LOADED_FUNCTION(libplist, plist_get_uint_val, 2)
PF_LOADED_FUNCTION(libplist, plist_new_array, 0)
PF_LOADED_FUNCTION(libplist, plist_new_bool, 1)
PF_LOADED_FUNCTION(libplist, plist_new_data, 2)
PF_LOADED_FUNCTION(libplist, plist_new_date, 2)
PF_LOADED_FUNCTION(libplist, plist_new_dict, 0)
PF_LOADED_FUNCTION(libplist, plist_new_real, 1)
PF_LOADED_FUNCTION(libplist, plist_new_string, 1)
PF_LOADED_FUNCTION(libplist, plist_new_uint, 1)
PF_LOADED_FUNCTION(libplist, plist_to_bin, 3)
PF_LOADED_FUNCTION(libplist, plist_to_bin_free, 1)
PF_LOADED_FUNCTION(libplist, plist_to_xml, 3)
PF_LOADED_FUNCTION(libplist, plist_to_xml_free, 1)
