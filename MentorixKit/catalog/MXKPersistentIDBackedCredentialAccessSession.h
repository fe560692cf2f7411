#pragma once
// The teacher identity and the student certificates of one course whose
// credentials live in the keychain: its delegate (the catalog controller)
// answers the persistent IDs at the moment of asking, and the session keeps
// each item it has read by its persistent ID. A rotated identity comes with a
// new persistent ID, so a kept item never stands for a changed one. Main
// thread.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MentorixKit/catalog/MXKCredentialAccessSessionDelegate.h"
#include "MentorixKit/protocol/MXKCredentialAccessSession.h"
#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFObject.h"

class LSKKeychain;

class MXKPersistentIDBackedCredentialAccessSession : public PFObject, public MXKCredentialAccessSession {
 public:
  MXKPersistentIDBackedCredentialAccessSession(FWFControlGroupIdentifierRef courseIdentifier,
                                               MXKPersistentIDBackedCredentialAccessSessionDelegate* delegate);

  const FWFControlGroupIdentifierRef& courseIdentifier() const { return courseIdentifier_; }
  MXKPersistentIDBackedCredentialAccessSessionDelegate* delegate() const { return delegate_; }
  void setDelegate(MXKPersistentIDBackedCredentialAccessSessionDelegate* delegate) { delegate_ = delegate; }

  // MXKCredentialAccessSession
  Certificates certificatesForStudentWithIdentifier(const std::string& studentIdentifier) override;
  std::shared_ptr<LSKIdentity> mentorixActiveIdentity() override;
  std::optional<std::string> mentorixActiveIdentityFingerprint() override;
  std::shared_ptr<LSKIdentity> mentorixStagedIdentity() override;
  std::optional<std::string> mentorixStagedIdentityFingerprint() override;
  // Nothing when the delegate knows no such course.
  std::optional<Certificates> studentCertificates() override;

 private:
  std::shared_ptr<LSKKeychain> keychain() const;
  std::shared_ptr<LSKIdentity> identityWithPersistentID(const std::optional<PFData>& persistentID);
  std::optional<std::string> fingerprintForIdentityWithPersistentID(const std::optional<PFData>& persistentID);
  std::shared_ptr<LSKCertificate> certificateWithPersistentID(const PFData& persistentID);
  Certificates certificatesWithPersistentIDs(const MXKPersistentIDSet& persistentIDs);
  std::optional<PFData> activePersistentID() const;
  std::optional<PFData> stagedPersistentID() const;

  FWFControlGroupIdentifierRef courseIdentifier_;
  // The controller owns the session cache and outlives its sessions' use.
  MXKPersistentIDBackedCredentialAccessSessionDelegate* delegate_;
  std::map<PFData, std::shared_ptr<LSKIdentity>, PFDataLess> identitiesByPersistentID_;
  std::map<PFData, std::shared_ptr<LSKCertificate>, PFDataLess> certificatesByPersistentID_;
  std::map<PFData, std::string, PFDataLess> fingerprintsByPersistentID_;
  // The class's certificates as made for the delegate's version, kept only
  // when every persistent ID was found (a missing item may be added later).
  struct KeptStudentCertificates {
    std::uint64_t version = 0;
    Certificates certificates;
  };
  std::optional<KeptStudentCertificates> keptStudentCertificates_;
};
