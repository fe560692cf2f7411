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
    auto& kept = byFingerprint_[made->fingerprint()];
    if (auto other = kept.lock(); other && other->dataRepresentation() == made->dataRepresentation()) return other;
    kept = made;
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
  static auto* made = new MadeCertificates();
  return *made;
}

}  // namespace

std::shared_ptr<LSKCertificate> LSKCertificate::certificateWithData(const PFData& data, PFErrorRef* error) {
  auto fail = [&] {
    PFSetError(error, LSKErrorWithCodeAndUserInfo(LSKErrorInvalidCertificateData));
    return nullptr;
  };
  std::string fingerprint = PFSHA256Hex(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
  if (auto made = madeCertificates().find(fingerprint, data)) return made;
  auto x509 = lsk_ssl::parseCertificate(data);
  if (!x509) return fail();
  auto notBefore = lsk_ssl::dateFromASN1Time(X509_get0_notBefore(x509.get()));
  auto notAfter = lsk_ssl::dateFromASN1Time(X509_get0_notAfter(x509.get()));
  if (!notBefore || !notAfter || *notAfter < *notBefore) return fail();

  std::vector<std::string> commonNames;
  X509_NAME* subject = X509_get_subject_name(x509.get());
  for (int i = X509_NAME_get_index_by_NID(subject, NID_commonName, -1); i >= 0;
       i = X509_NAME_get_index_by_NID(subject, NID_commonName, i)) {
    ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, i));
    unsigned char* utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, value);
    if (length < 0) return fail();
    commonNames.emplace_back(reinterpret_cast<char*>(utf8), static_cast<std::size_t>(length));
    OPENSSL_free(utf8);
  }

  PFData publicKey;
  if (EVP_PKEY* key = X509_get0_pubkey(x509.get())) publicKey = lsk_ssl::publicKeyDER(key);
  int hashed = 0;
  const unsigned long subjectHash = X509_NAME_hash_ex(subject, nullptr, nullptr, &hashed);
  return madeCertificates().keep(std::make_shared<LSKCertificate>(
      data, std::move(commonNames), PFDateInterval(*notBefore, *notAfter), std::move(fingerprint),
      std::move(publicKey), hashed ? subjectHash : 0UL));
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

std::size_t LSKCertificate::hash() const { return std::hash<std::string>()(fingerprint_); }
