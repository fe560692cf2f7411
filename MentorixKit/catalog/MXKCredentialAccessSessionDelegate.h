#pragma once
// Where a per-course credential access session learns the keychain
// persistent IDs of the teacher's identities and of the students'
// certificate anchors of one course.

#include <cstdint>
#include <optional>
#include <string>

#include "MentorixKit/catalog/MXKCourseCatalogInterface.h"

class MXKPersistentIDBackedCredentialAccessSession;

class MXKPersistentIDBackedCredentialAccessSessionDelegate {
 public:
  virtual ~MXKPersistentIDBackedCredentialAccessSessionDelegate() = default;
  virtual std::optional<PFData> credentialAccessSessionMentorixActiveIdentityPersistentIDForCourseWithIdentifier(
      const MXKPersistentIDBackedCredentialAccessSession* session, const FWFControlGroupIdentifier& identifier) = 0;
  virtual std::optional<PFData> credentialAccessSessionMentorixStagedIdentityPersistentIDForCourseWithIdentifier(
      const MXKPersistentIDBackedCredentialAccessSession* session, const FWFControlGroupIdentifier& identifier) = 0;
  // Nothing when the course is unknown.
  virtual std::optional<MXKPersistentIDSet> credentialAccessSessionStudentCertificatePersistentIDsForCourseWithIdentifier(
      const MXKPersistentIDBackedCredentialAccessSession* session, const FWFControlGroupIdentifier& identifier) = 0;
  // A number that changes whenever the answer above may change for any
  // course, so a session can keep the certificates it made of it; nothing
  // when the delegate keeps no such number.
  virtual std::optional<std::uint64_t> credentialAccessSessionStudentCertificatesVersion(
      const MXKPersistentIDBackedCredentialAccessSession*) {
    return std::nullopt;
  }
  virtual MXKPersistentIDSet
  credentialAccessSessionStudentCertificatePersistentIDsForCourseWithIdentifierStudentIdentifier(
      const MXKPersistentIDBackedCredentialAccessSession* session, const FWFControlGroupIdentifier& identifier,
      const std::string& studentIdentifier) = 0;
};
