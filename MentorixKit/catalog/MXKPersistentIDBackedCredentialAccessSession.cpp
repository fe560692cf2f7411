#include "MentorixKit/catalog/MXKPersistentIDBackedCredentialAccessSession.h"

#include "platform/lessonarykit/LSKKeychain.h"
#include "platform/lessonarykit/LSKKeychainProvider.h"

MXKPersistentIDBackedCredentialAccessSession::MXKPersistentIDBackedCredentialAccessSession(
    FWFControlGroupIdentifierRef courseIdentifier, MXKPersistentIDBackedCredentialAccessSessionDelegate* delegate)
    : courseIdentifier_(std::move(courseIdentifier)), delegate_(delegate) {}

std::shared_ptr<LSKKeychain> MXKPersistentIDBackedCredentialAccessSession::keychain() const {
  return LSKKeychainProvider::sharedProvider().keychain();
}

std::shared_ptr<LSKIdentity> MXKPersistentIDBackedCredentialAccessSession::mentorixActiveIdentity() const {
  if (!delegate_) return nullptr;
  auto id = delegate_->credentialAccessSessionMentorixActiveIdentityPersistentIDForCourseWithIdentifier(
      this, *courseIdentifier_);
  return id ? keychain()->identityWithPersistentID(*id) : nullptr;
}

std::shared_ptr<LSKIdentity> MXKPersistentIDBackedCredentialAccessSession::mentorixStagedIdentity() const {
  if (!delegate_) return nullptr;
  auto id = delegate_->credentialAccessSessionMentorixStagedIdentityPersistentIDForCourseWithIdentifier(
      this, *courseIdentifier_);
  return id ? keychain()->identityWithPersistentID(*id) : nullptr;
}

std::vector<std::shared_ptr<LSKCertificate>> MXKPersistentIDBackedCredentialAccessSession::certificatesFor(
    const MXKPersistentIDSet& ids) const {
  std::vector<std::shared_ptr<LSKCertificate>> certificates;
  auto chain = keychain();
  for (const PFData& id : ids) {
    if (auto certificate = chain->certificateWithPersistentID(id)) certificates.push_back(certificate);
  }
  return certificates;
}

std::optional<std::vector<std::shared_ptr<LSKCertificate>>>
MXKPersistentIDBackedCredentialAccessSession::studentCertificates() const {
  if (!delegate_) return std::nullopt;
  auto ids =
      delegate_->credentialAccessSessionStudentCertificatePersistentIDsForCourseWithIdentifier(this, *courseIdentifier_);
  if (!ids) return std::nullopt;
  return certificatesFor(*ids);
}

std::vector<std::shared_ptr<LSKCertificate>>
MXKPersistentIDBackedCredentialAccessSession::certificatesForStudentWithIdentifier(
    const std::string& studentIdentifier) const {
  if (!delegate_) return {};
  return certificatesFor(
      delegate_->credentialAccessSessionStudentCertificatePersistentIDsForCourseWithIdentifierStudentIdentifier(
          this, *courseIdentifier_, studentIdentifier));
}
