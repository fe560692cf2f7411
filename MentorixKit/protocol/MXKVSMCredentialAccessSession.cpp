/*
 * Answers for one course which identity the teacher uses and which certificates the students have,
 * both read from the provider's roster. Lookups go through course() and fill three caches: the
 * identity with its fingerprint and end date, the certificates of all students, and those of
 * single students. An expired identity is looked up again, while the certificate caches stay as
 * filled, apart from later additions. The caches change without a lock, so calls must not overlap.
 */
#include "MentorixKit/protocol/MXKVSMCredentialAccessSession.h"

#include <set>

#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/foundation/PFAssert.h"
#include "platform/lessonarykit/keychain/LSKCertificate.h"
#include "platform/lessonarykit/LSKDateAdditions.h"
#include "platform/lessonarykit/keychain/LSKIdentity.h"

namespace {
// The certificates of the given directory people, each DER once, in roster
// order; data that is no certificate is left out.
MXKCredentialAccessSession::Certificates certificatesOfUsers(const std::vector<LSKVSMUserRef>& users) {
  MXKCredentialAccessSession::Certificates certificates;
  std::set<PFData, PFDataLess> seen;
  for (const auto& user : users) {
    if (!user) continue;
    for (const PFData& der : user->certificates()) {
      // The bytes are marked as seen before they are parsed, so a bad DER listed twice is tried
      // once. Users with A, B and then B, C give A, B, C.
      if (!seen.insert(der).second) continue;
      if (auto certificate = LSKCertificate::certificateWithData(der)) certificates.push_back(certificate);
    }
  }
  return certificates;
}
}  // namespace

MXKVSMCredentialAccessSession::MXKVSMCredentialAccessSession(FWFControlGroupIdentifierRef courseIdentifier,
                                                             LSKVSMRosterProvidingRef rosterProvider,
                                                             DirectoryIdentifierResolver resolver)
    : courseIdentifier_(std::move(courseIdentifier)),
      rosterProvider_(std::move(rosterProvider)),
      resolver_(std::move(resolver)) {
  // The asserts read the members, since the parameters are already moved from. The resolver may be
  // empty; course() allows for that.
  PF_PARAMETER_ASSERT(courseIdentifier_);
  PF_PARAMETER_ASSERT(rosterProvider_);
}

LSKVSMCourseRef MXKVSMCredentialAccessSession::course() const {
  auto roster = rosterProvider_->roster();
  if (!roster) return nullptr;
  // Without a resolver the identifier's own string is looked up. With one, its answer decides:
  // nothing from it means no course, with no falling back to the string.
  std::optional<std::string> identifier = resolver_ ? resolver_(*courseIdentifier_) : courseIdentifier_->stringValue();
  if (!identifier) return nullptr;
  return roster->courseWithIdentifier(*identifier);
}

void MXKVSMCredentialAccessSession::faultInActiveIdentityIfNeeded() {
  // Reuse needs all three values and an end date that has not passed. A missing course, identity
  // or certificate therefore leads to a new lookup on the next call.
  if (activeIdentity_ && activeIdentityFingerprint_ && expirationDate_ && !lsk_isInPast(*expirationDate_)) return;
  const PFDate start = PFDate::now();
  auto found = course();
  // Identity, fingerprint and end date are replaced together so that they always belong to one
  // another. If the lookup fails, an expired identity gives way to null.
  activeIdentity_ = found ? found->identity() : nullptr;
  // The conditional makes a temporary, which the const reference keeps alive to the end of the
  // method.
  const auto& certificate = activeIdentity_ ? activeIdentity_->certificate() : nullptr;
  activeIdentityFingerprint_ = certificate ? std::optional(certificate->fingerprint()) : std::nullopt;
  expirationDate_ = certificate ? std::optional(certificate->validityDateInterval().endDate()) : std::nullopt;
  mxk_lessonaryVSM().info("It took %.2f seconds to fault in the VSM mentorix identity",
                          PFDate::now().timeIntervalSinceDate(start));
}

std::shared_ptr<LSKIdentity> MXKVSMCredentialAccessSession::mentorixActiveIdentity() {
  faultInActiveIdentityIfNeeded();
  return activeIdentity_;
}

std::optional<std::string> MXKVSMCredentialAccessSession::mentorixActiveIdentityFingerprint() {
  // Runs the same check as the identity getter, so a fingerprint read after the expiry may belong
  // to a newer identity than one fetched before it.
  faultInActiveIdentityIfNeeded();
  return activeIdentityFingerprint_;
}

std::optional<MXKCredentialAccessSession::Certificates> MXKVSMCredentialAccessSession::studentCertificates() {
  if (!allStudentCertificates_) {
    const PFDate start = PFDate::now();
    // Without a course the cache stays unset and the next call tries again; a course without users
    // stores an empty list, which counts as filled.
    if (auto found = course()) allStudentCertificates_ = certificatesOfUsers(found->trustedUsers());
    mxk_lessonaryVSM().info("It took %.2f seconds to fault in all VSM student certificates",
                            PFDate::now().timeIntervalSinceDate(start));
  }
  // Returns a copy, and an empty list rather than nothing when no course was found.
  return allStudentCertificates_.value_or(Certificates());
}

MXKCredentialAccessSession::Certificates MXKVSMCredentialAccessSession::certificatesForStudentWithIdentifier(
    const std::string& studentIdentifier) {
  auto kept = studentCertificatesByStudentIdentifier_.find(studentIdentifier);
  if (kept == studentCertificatesByStudentIdentifier_.end()) {
    const PFDate start = PFDate::now();
    auto found = course();
    if (!found) return {};
    for (const auto& user : found->trustedUsers()) {
      if (!user || user->identifier() != studentIdentifier) continue;
      // The first user with this identifier counts, and the result is kept even when empty.
      // emplace gives back the new entry's iterator, which also tells the check after the loop
      // that a student was found.
      kept = studentCertificatesByStudentIdentifier_.emplace(studentIdentifier, certificatesOfUsers({user})).first;
      mxk_lessonaryVSM().info("It took %.2f seconds to fault in VSM certificates for student identifier %{private}@",
                              PFDate::now().timeIntervalSinceDate(start), studentIdentifier);
      break;
    }
    // No such student yet: nothing is kept, so the next request looks again.
    if (kept == studentCertificatesByStudentIdentifier_.end()) return {};
  }
  return kept->second;
}

void MXKVSMCredentialAccessSession::addCertificatesForStudentWithIdentifier(const Certificates& certificates,
                                                                            const std::string& studentIdentifier) {
  mxk_lessonaryVSM().info("VSM credential access session is adding %lu certificates for student identifier %{private}@",
                          static_cast<unsigned long>(certificates.size()), studentIdentifier);
  // Extends just the caches that are already filled; one that is not gets its content from the
  // roster on its first request. With 2 certificates kept and 3 passed in, 5 are kept, the new
  // ones last.
  if (allStudentCertificates_)
    allStudentCertificates_->insert(allStudentCertificates_->end(), certificates.begin(), certificates.end());
  if (auto kept = studentCertificatesByStudentIdentifier_.find(studentIdentifier);
      kept != studentCertificatesByStudentIdentifier_.end())
    kept->second.insert(kept->second.end(), certificates.begin(), certificates.end());
}
