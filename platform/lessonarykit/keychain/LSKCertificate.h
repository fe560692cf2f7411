#pragma once
// An X.509 certificate, immutable. Made from DER data (a certificate that
// cannot be parsed, or whose validity ends before it starts, gives nothing)
// or by the keychain. Secured connections take it as a trusted certificate.
// The same bytes give the same object while anything holds it.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/PFData.h"
#include "platform/foundation/PFDateInterval.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFObject.h"
#include "platform/kestrix/KXTTLSCertificate.h"

// OpenSSL's certificate (X509).
struct x509_st;

class LSKCertificate : public PFObject, public KXTTLSCertificate {
 public:
  // Nothing, and LSK error 11 through `error`, for data that is not exactly
  // one DER certificate.
  static std::shared_ptr<LSKCertificate> certificateWithData(const PFData& data, PFErrorRef* error = nullptr);
  // The same for `data` that OpenSSL parsed as `parsed` already (a secured
  // connection's peer trust has both), without decoding it again; a null
  // `parsed` decodes it.
  static std::shared_ptr<LSKCertificate> certificateWithDataParsedAs(const PFData& data, x509_st* parsed,
                                                                     PFErrorRef* error = nullptr);

  // The DER encoding.
  const PFData& dataRepresentation() const override { return der_; }
  // The subject's common names, in the order of the subject.
  const std::vector<std::string>& commonNames() const { return commonNames_; }
  // notBefore to notAfter, both included.
  const PFDateInterval& validityDateInterval() const { return validity_; }
  // SHA-256 of the DER encoding as 64 lower-case hex digits.
  const std::string& fingerprint() const { return fingerprint_; }
  std::string sha256Hex() const override { return fingerprint_; }
  std::optional<unsigned long> subjectNameHash() const override { return subjectNameHash_; }
  // The DER SubjectPublicKeyInfo of the certified key (empty when it
  // cannot be encoded). Encoded when first asked: only identities compare
  // it, and encoding it for every certificate a class meets cost as much as
  // a handshake's share of judging the peer.
  const PFData& publicKeyData() const;
  // Whether now lies within the validity.
  bool isTemporallyValid() const;

  std::string description() const override;
  // Same DER bytes.
  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;

  // Use certificateWithData. An empty `publicKey` is encoded from `der`
  // when asked.
  LSKCertificate(PFData der, std::vector<std::string> commonNames, PFDateInterval validity, std::string fingerprint,
                 PFData publicKey, std::optional<unsigned long> subjectNameHash = std::nullopt);

 private:
  PFData der_;
  std::vector<std::string> commonNames_;
  PFDateInterval validity_;
  std::string fingerprint_;
  mutable std::once_flag publicKeyEncoded_;
  mutable PFData publicKey_;
  std::optional<unsigned long> subjectNameHash_;
};

using LSKCertificateRef = std::shared_ptr<LSKCertificate>;
