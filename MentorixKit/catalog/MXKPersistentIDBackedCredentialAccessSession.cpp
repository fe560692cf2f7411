/*
 * Answers a course's identities, fingerprints and certificates by asking the delegate for
 * persistent IDs and resolving them through the shared keychain. The identity accessors ask for
 * the ID on every call and hand it to a private lookup that tries its own map before the keychain,
 * so a changed ID takes effect at the next call. Fingerprints are derived through the identity
 * lookup and fill both maps. The full list of student certificates is also kept, under the version
 * number the delegate gives. Without a delegate there are no IDs and the answers are empty.
 */
#include "MentorixKit/catalog/MXKPersistentIDBackedCredentialAccessSession.h"

#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/lessonarykit/keychain/LSKCertificate.h"
#include "platform/lessonarykit/keychain/LSKIdentity.h"
#include "platform/lessonarykit/keychain/LSKKeychain.h"
#include "platform/lessonarykit/keychain/LSKKeychainProvider.h"

MXKPersistentIDBackedCredentialAccessSession::MXKPersistentIDBackedCredentialAccessSession(
    FWFControlGroupIdentifierRef courseIdentifier, MXKPersistentIDBackedCredentialAccessSessionDelegate* delegate)
    : courseIdentifier_(std::move(courseIdentifier)), delegate_(delegate) {}

std::shared_ptr<LSKKeychain> MXKPersistentIDBackedCredentialAccessSession::keychain() const {
  return LSKKeychainProvider::sharedProvider().keychain();
}

// The course identifier is dereferenced here, so it must not be null while a delegate is set. A
// missing delegate reads as a missing ID, which the lookups below turn into an empty answer.
std::optional<PFData> MXKPersistentIDBackedCredentialAccessSession::activePersistentID() const {
  if (!delegate_) return std::nullopt;
  return delegate_->credentialAccessSessionMentorixActiveIdentityPersistentIDForCourseWithIdentifier(
      this, *courseIdentifier_);
}

std::optional<PFData> MXKPersistentIDBackedCredentialAccessSession::stagedPersistentID() const {
  if (!delegate_) return std::nullopt;
  return delegate_->credentialAccessSessionMentorixStagedIdentityPersistentIDForCourseWithIdentifier(
      this, *courseIdentifier_);
}

std::shared_ptr<LSKIdentity> MXKPersistentIDBackedCredentialAccessSession::identityWithPersistentID(
    const std::optional<PFData>& persistentID) {
  if (!persistentID) return nullptr;
  // Entries stay for the life of the session, so the keychain is asked at most once for each
  // identity it finds.
  if (auto it = identitiesByPersistentID_.find(*persistentID); it != identitiesByPersistentID_.end()) return it->second;
  mxk_lessonaryGeneral().debug("Faulting in mentorix identity");
  auto identity = keychain()->identityWithPersistentID(*persistentID);
  // A miss is not kept: the item may be added later.
  if (identity) identitiesByPersistentID_[*persistentID] = identity;
  return identity;
}

std::optional<std::string> MXKPersistentIDBackedCredentialAccessSession::fingerprintForIdentityWithPersistentID(
    const std::optional<PFData>& persistentID) {
  if (!persistentID) return std::nullopt;
  // The string is kept apart from the identity, so a repeated call needs neither the keychain nor
  // the certificate.
  if (auto it = fingerprintsByPersistentID_.find(*persistentID); it != fingerprintsByPersistentID_.end())
    return it->second;
  mxk_lessonaryGeneral().debug("Faulting in mentorix identity fingerprint");
  auto identity = identityWithPersistentID(persistentID);
  // An identity without a certificate has no fingerprint. Nothing is kept in that case, so the
  // next call looks again.
  if (!identity || !identity->certificate()) {
    fingerprintsByPersistentID_.erase(*persistentID);
    return std::nullopt;
  }
  const std::string& fingerprint = identity->certificate()->fingerprint();
  fingerprintsByPersistentID_[*persistentID] = fingerprint;
  return fingerprint;
}

std::shared_ptr<LSKCertificate> MXKPersistentIDBackedCredentialAccessSession::certificateWithPersistentID(
    const PFData& persistentID) {
  if (auto it = certificatesByPersistentID_.find(persistentID); it != certificatesByPersistentID_.end())
    return it->second;
  mxk_lessonaryGeneral().debug("Faulting in student certificate");
  auto certificate = keychain()->certificateWithPersistentID(persistentID);
  if (certificate) certificatesByPersistentID_[persistentID] = certificate;
  return certificate;
}

MXKCredentialAccessSession::Certificates MXKPersistentIDBackedCredentialAccessSession::certificatesWithPersistentIDs(
    const MXKPersistentIDSet& persistentIDs) {
  Certificates certificates;
  // An ID that the keychain cannot resolve is left out, so the result may be shorter than the set.
  // studentCertificates compares the two sizes to notice this.
  for (const PFData& id : persistentIDs) {
    if (auto certificate = certificateWithPersistentID(id)) certificates.push_back(certificate);
  }
  return certificates;
}

std::shared_ptr<LSKIdentity> MXKPersistentIDBackedCredentialAccessSession::mentorixActiveIdentity() {
  return identityWithPersistentID(activePersistentID());
}

std::optional<std::string> MXKPersistentIDBackedCredentialAccessSession::mentorixActiveIdentityFingerprint() {
  return fingerprintForIdentityWithPersistentID(activePersistentID());
}

std::shared_ptr<LSKIdentity> MXKPersistentIDBackedCredentialAccessSession::mentorixStagedIdentity() {
  return identityWithPersistentID(stagedPersistentID());
}

std::optional<std::string> MXKPersistentIDBackedCredentialAccessSession::mentorixStagedIdentityFingerprint() {
  return fingerprintForIdentityWithPersistentID(stagedPersistentID());
}

std::optional<MXKCredentialAccessSession::Certificates>
MXKPersistentIDBackedCredentialAccessSession::studentCertificates() {
  if (!delegate_) return std::nullopt;
  // The version is asked on every call, the IDs only when the kept list cannot serve. A delegate
  // that gives no version gets the list built anew each time.
  const auto version = delegate_->credentialAccessSessionStudentCertificatesVersion(this);
  if (version && keptStudentCertificates_ && keptStudentCertificates_->version == *version)
    return keptStudentCertificates_->certificates;
  // Dropped before the IDs are asked, so that neither an unknown course nor an incomplete list
  // leaves the older one behind for a later call to match.
  keptStudentCertificates_.reset();
  auto ids =
      delegate_->credentialAccessSessionStudentCertificatePersistentIDsForCourseWithIdentifier(this, *courseIdentifier_);
  if (!ids) return std::nullopt;
  auto certificates = certificatesWithPersistentIDs(*ids);
  // With three IDs and two certificates found, the two are returned but not kept, and the next
  // call tries all three again. An empty set counts as complete (0 == 0) and is kept.
  if (version && certificates.size() == ids->size()) keptStudentCertificates_ = {*version, certificates};
  return certificates;
}

MXKCredentialAccessSession::Certificates
MXKPersistentIDBackedCredentialAccessSession::certificatesForStudentWithIdentifier(
    const std::string& studentIdentifier) {
  // Here a missing delegate looks the same as a student without certificates, whereas
  // studentCertificates tells the two apart.
  if (!delegate_) return {};
  return certificatesWithPersistentIDs(
      delegate_->credentialAccessSessionStudentCertificatePersistentIDsForCourseWithIdentifierStudentIdentifier(
          this, *courseIdentifier_, studentIdentifier));
}
