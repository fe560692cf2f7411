#pragma once
// Where a per-course credential access session learns the keychain
// persistent IDs of the teacher's identities and of the students'
// certificate anchors of one course.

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
  virtual MXKPersistentIDSet
  credentialAccessSessionStudentCertificatePersistentIDsForCourseWithIdentifierStudentIdentifier(
      const MXKPersistentIDBackedCredentialAccessSession* session, const FWFControlGroupIdentifier& identifier,
      const std::string& studentIdentifier) = 0;
};
