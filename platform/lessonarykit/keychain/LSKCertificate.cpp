/*
 * Turns DER bytes into certificate objects, sharing one object per encoding. A request hashes the
 * bytes and looks for a live object under that fingerprint; on a miss it reads the fields out of
 * the X509 and hands the new object to the same table, which may answer with an equal one stored
 * meanwhile. The table's mutex is held for look-up and storing, not for parsing. The public key is
 * left empty then and encoded at the first request.
 */
#include "platform/lessonarykit/keychain/LSKCertificate.h"

#include <openssl/objects.h>

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "platform/foundation/PFCrypto.h"
#include "platform/foundation/PFFormat.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/keychain/LSKOpenSSLSupport.h"

LSKCertificate::LSKCertificate(PFData der, std::vector<std::string> commonNames, PFDateInterval validity,
                               std::string fingerprint, PFData publicKey,
                               std::optional<unsigned long> subjectNameHash)
    : der_(std::move(der)),
      commonNames_(std::move(commonNames)),
      validity_(validity),
      fingerprint_(std::move(fingerprint)),
      publicKey_(std::move(publicKey)),
      subjectNameHash_(subjectNameHash) {}

namespace {

// The certificates made so far, by fingerprint, while anything holds them.
// The same bytes come again and again (the teacher's certificate to every
// device of a class; a student's in its invitation, its keychain item and
// its connections), and OpenSSL's decoding of one, most of it setting up its
// key decoders, costs more than a TLS handshake's share of it.
class MadeCertificates {
 public:
  // Gives null for an unknown fingerprint, an expired entry or differing bytes. Locking the weak
  // pointer first keeps the object alive through the comparison and into the caller's hands.
  std::shared_ptr<LSKCertificate> find(const std::string& fingerprint, const PFData& der) {
    std::lock_guard lock(mutex_);
    auto found = byFingerprint_.find(fingerprint);
    if (found == byFingerprint_.end()) return nullptr;
    auto certificate = found->second.lock();
    return certificate && certificate->dataRepresentation() == der ? certificate : nullptr;
  }

  // The one kept for these bytes: `made`, or one made meanwhile elsewhere.
  std::shared_ptr<LSKCertificate> keep(const std::shared_ptr<LSKCertificate>& made) {
    std::lock_guard lock(mutex_);
    // A new fingerprint gets an empty weak pointer here, whose lock() is null, so the code falls
    // through to storing `made`.
    auto& kept = byFingerprint_[made->fingerprint()];
    // Two threads can both miss in find() and parse the same bytes. Whoever stores second gets the
    // first one's object, which keeps the rule of one object per encoding.
    if (auto other = kept.lock(); other && other->dataRepresentation() == made->dataRepresentation()) return other;
    kept = made;
    // Entries do not remove themselves when their certificate dies, so dead ones are swept out at
    // a threshold that follows the live count: 50 left put the next sweep at 100 entries, 10 left
    // put it at 64. The entry just stored survives, as `made` still holds it.
    if (byFingerprint_.size() >= pruneAt_) {
      std::erase_if(byFingerprint_, [](const auto& entry) { return entry.second.expired(); });
      pruneAt_ = std::max<std::size_t>(kFirstPrune, byFingerprint_.size() * 2);
    }
    return made;
  }

 private:
  static constexpr std::size_t kFirstPrune = 64;
  std::mutex mutex_;
  std::unordered_map<std::string, std::weak_ptr<LSKCertificate>> byFingerprint_;
  std::size_t pruneAt_ = kFirstPrune;
};

MadeCertificates& madeCertificates() {
  // Never deleted, so the table stays usable while other static objects are destroyed at exit.
  static auto* made = new MadeCertificates();
  return *made;
}

}  // namespace

namespace {

std::shared_ptr<LSKCertificate> invalidCertificateData(PFErrorRef* error) {
  PFSetError(error, LSKErrorWithCodeAndUserInfo(LSKErrorInvalidCertificateData));
  return nullptr;
}

// `x509` is what `data` parses as.
std::shared_ptr<LSKCertificate> certificateOf(const PFData& data, std::string fingerprint, X509* x509,
                                              PFErrorRef* error) {
  auto notBefore = lsk_ssl::dateFromASN1Time(X509_get0_notBefore(x509));
  auto notAfter = lsk_ssl::dateFromASN1Time(X509_get0_notAfter(x509));
  // Equal start and end pass; only an end before the start, or a time that cannot be converted, is
  // refused.
  if (!notBefore || !notAfter || *notAfter < *notBefore) return invalidCertificateData(error);

  std::vector<std::string> commonNames;
  X509_NAME* subject = X509_get_subject_name(x509);
  // Starting from -1 searches from the first entry, and passing `i` resumes after it. A negative
  // index ends the loop, so a subject without a common name gives an empty list.
  for (int i = X509_NAME_get_index_by_NID(subject, NID_commonName, -1); i >= 0;
       i = X509_NAME_get_index_by_NID(subject, NID_commonName, i)) {
    ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, i));
    unsigned char* utf8 = nullptr;
    // OpenSSL allocates the UTF-8 buffer, which is why it is freed once copied. The copy goes by
    // length, so a zero byte inside a name does not cut it short.
    const int length = ASN1_STRING_to_UTF8(&utf8, value);
    if (length < 0) return invalidCertificateData(error);
    commonNames.emplace_back(reinterpret_cast<char*>(utf8), static_cast<std::size_t>(length));
    OPENSSL_free(utf8);
  }

  int hashed = 0;
  const unsigned long subjectHash = X509_NAME_hash_ex(subject, nullptr, nullptr, &hashed);
  return madeCertificates().keep(std::make_shared<LSKCertificate>(data, std::move(commonNames),
                                                                  PFDateInterval(*notBefore, *notAfter),
                                                                  std::move(fingerprint), PFData(),
                                                                  hashed ? subjectHash : 0UL));
}

std::string fingerprintOf(const PFData& data) {
  return PFSHA256Hex(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

}  // namespace

std::shared_ptr<LSKCertificate> LSKCertificate::certificateWithData(const PFData& data, PFErrorRef* error) {
  return certificateWithDataParsedAs(data, nullptr, error);
}

std::shared_ptr<LSKCertificate> LSKCertificate::certificateWithDataParsedAs(const PFData& data, x509_st* parsed,
                                                                            PFErrorRef* error) {
  std::string fingerprint = fingerprintOf(data);
  // Looked up before any parsing, so a hit costs one hash and a byte comparison, and leaves
  // `error` untouched.
  if (auto made = madeCertificates().find(fingerprint, data)) return made;
  // `parsed` remains the caller's: it is read during this call and neither kept nor freed.
  if (parsed) return certificateOf(data, std::move(fingerprint), parsed, error);
  auto x509 = lsk_ssl::parseCertificate(data);
  if (!x509) return invalidCertificateData(error);
  return certificateOf(data, std::move(fingerprint), x509.get(), error);
}

const PFData& LSKCertificate::publicKeyData() const {
  // One object is shared between threads, so the lazy write to `publicKey_` runs once while other
  // callers wait. After that the bytes do not change. A key that could not be encoded stays empty
  // and is not tried again.
  std::call_once(publicKeyEncoded_, [this] {
    if (!publicKey_.empty()) return;
    auto x509 = lsk_ssl::parseCertificate(der_);
    if (EVP_PKEY* key = x509 ? X509_get0_pubkey(x509.get()) : nullptr) publicKey_ = lsk_ssl::publicKeyDER(key);
  });
  return publicKey_;
}

bool LSKCertificate::isTemporallyValid() const { return validity_.containsDate(PFDate::now()); }

std::string LSKCertificate::description() const {
  return PFFormat("<%@: %p; commonName = %@, fingerprint = %@, notBefore = %@, notAfter = %@>", className(), this,
                  commonNames_.empty() ? std::string("(none)") : commonNames_.front(), fingerprint_,
                  validity_.startDate().description(), validity_.endDate().description());
}

bool LSKCertificate::isEqual(const PFObject& other) const {
  auto* o = dynamic_cast<const LSKCertificate*>(&other);
  return o && o->der_ == der_;
}

// Agrees with isEqual for certificates made from data, since equal DER bytes have equal
// fingerprints.
std::size_t LSKCertificate::hash() const { return std::hash<std::string>()(fingerprint_); }
