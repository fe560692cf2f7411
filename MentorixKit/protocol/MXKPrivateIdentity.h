#pragma once
// The teacher identity record of one ad hoc course: the keychain persistent
// IDs of the identity in use and of a staged successor, and the teacher
// identifier the certificates' common names are made from.
//
// refreshIdentities keeps the record in its steady state: an identity is made
// when there is none, a successor is staged half a year into the active
// certificate's life, and the successor takes over (the old identity is
// removed from the keychain) one day before the active certificate ends, or
// whenever the active identity is missing or not yet valid. An item that
// cannot be read for a passing reason (out of descriptors, an I/O error)
// changes nothing: it is never removed or replaced, and the next refresh
// tries again. A damaged item (it cannot be read back, or makes no identity)
// is moved aside and kept by the keychain, and the identity replaced; that
// replacement, and that of a missing one, is logged as an error and
// answered to the caller. Other keychain failures are silent: the next
// refresh tries again.
//
// Main thread (the catalog's), no locks.

#include <memory>
#include <optional>
#include <string>

#include "MentorixKit/core/timers/MXKDateProviding.h"
#include "MentorixKit/protocol/MXKDictionaryFormattable.h"
#include "platform/foundation/PFData.h"
#include "platform/foundation/PFObject.h"
#include "platform/lessonarykit/keychain/LSKKeychain.h"

// The keychain access group of teacher identities.
extern const char* const MXKPrivateIdentityGroupName;

class MXKPrivateIdentity : public PFObject, public MXKDictionaryFormattable {
 public:
  MXKPrivateIdentity(std::optional<PFData> activeIdentityPersistentID, std::optional<PFData> stagedIdentityPersistentID,
                     std::string mentorixIdentifier);
  explicit MXKPrivateIdentity(PFCoder& coder);

  // A record with no identities, refreshed once: normally a new active
  // identity and no staged one. `dateProvider` (default: the current date)
  // is the "now" of the refresh.
  static std::shared_ptr<MXKPrivateIdentity> freshPrivateIdentityWithMentorixIdentifier(
      const std::string& mentorixIdentifier, MXKDateProviding* dateProvider = nullptr);

  const std::optional<PFData>& activeIdentityPersistentID() const { return activeIdentityPersistentID_; }
  void setActiveIdentityPersistentID(std::optional<PFData> value) { activeIdentityPersistentID_ = std::move(value); }
  const std::optional<PFData>& stagedIdentityPersistentID() const { return stagedIdentityPersistentID_; }
  void setStagedIdentityPersistentID(std::optional<PFData> value) { stagedIdentityPersistentID_ = std::move(value); }
  const std::string& mentorixIdentifier() const { return mentorixIdentifier_; }
  void setMentorixIdentifier(std::string value) { mentorixIdentifier_ = std::move(value); }

  // Brings the record to its steady state; true when a persistent ID changed
  // (the caller then saves the course). When the active identity had to be
  // replaced because its item was damaged or missing, `replacementReason`
  // gets the keychain's error (with the kept item's path, if any).
  bool refreshIdentities(MXKDateProviding* dateProvider = nullptr, PFErrorRef* replacementReason = nullptr);

  PFValue::Dictionary dictionaryRepresentation() const override;
  // Nothing for a dictionary without a string teacher identifier.
  static std::shared_ptr<MXKPrivateIdentity> instanceFromDictionary(const PFValue::Dictionary& dictionary);

  std::string description() const override;
  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  bool supportsSecureCoding() const override { return true; }
  void encodeWithCoder(PFCoder& coder) const override;

  std::shared_ptr<MXKPrivateIdentity> copy() const;

 private:
  bool coerceIdentitySetToSteadyState(PFDate now);
  // False for a passing failure; a damaged or missing item drops its ID.
  bool checkIdentityItem(std::optional<PFData>& persistentID, const char* role, PFErrorRef* reason);
  bool isActiveIdentityValid(PFDate now) const;
  void promoteStagedIdentityToActiveIdentity();
  bool isTimeToStageIdentity(PFDate now) const;
  std::optional<PFData> makeIdentityPersistentID(PFDate now) const;
  static LSKKeychainRef keychain();

  std::optional<PFData> activeIdentityPersistentID_;
  std::optional<PFData> stagedIdentityPersistentID_;
  std::string mentorixIdentifier_;
};

using MXKPrivateIdentityRef = std::shared_ptr<MXKPrivateIdentity>;
