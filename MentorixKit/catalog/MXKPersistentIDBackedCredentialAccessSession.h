#pragma once
// The teacher identity and the student certificates of one course, looked
// up in the keychain by the persistent IDs its delegate (the catalog
// controller) answers at the moment of asking. Main thread.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MentorixKit/catalog/MXKCredentialAccessSessionDelegate.h"
#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFObject.h"

class LSKCertificate;
class LSKIdentity;
class LSKKeychain;

class MXKPersistentIDBackedCredentialAccessSession : public PFObject {
 public:
  MXKPersistentIDBackedCredentialAccessSession(FWFControlGroupIdentifierRef courseIdentifier,
                                               MXKPersistentIDBackedCredentialAccessSessionDelegate* delegate);

  const FWFControlGroupIdentifierRef& courseIdentifier() const { return courseIdentifier_; }
  std::shared_ptr<LSKIdentity> mentorixActiveIdentity() const;
  std::shared_ptr<LSKIdentity> mentorixStagedIdentity() const;
  // Nothing when the course is unknown; the certificates the keychain still
  // holds otherwise.
  std::optional<std::vector<std::shared_ptr<LSKCertificate>>> studentCertificates() const;
  std::vector<std::shared_ptr<LSKCertificate>> certificatesForStudentWithIdentifier(
      const std::string& studentIdentifier) const;

 private:
  std::shared_ptr<LSKKeychain> keychain() const;
  std::vector<std::shared_ptr<LSKCertificate>> certificatesFor(const MXKPersistentIDSet& ids) const;

  FWFControlGroupIdentifierRef courseIdentifier_;
  // The controller owns the session cache and outlives its sessions' use.
  MXKPersistentIDBackedCredentialAccessSessionDelegate* delegate_;
};
