#pragma once
// A course's own teacher identity: the keychain persistent IDs of the active
// identity and of a staged successor, and the teacher identifier that their
// certificates' common names are made from. Refreshing creates a missing
// identity, stages a successor half a year into the active certificate's life
// and promotes it one day before the active certificate ends. Keychain
// failures are silent: the next refresh retries. Main thread.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFValue.h"

class LSKKeychain;

// The keychain access group of teacher identities.
inline constexpr const char* MXKPrivateIdentityGroupName = "com.vorel.lessonary";

class MXKPrivateIdentity : public PFObject {
 public:
  MXKPrivateIdentity(std::optional<PFData> activeIdentityPersistentID, std::optional<PFData> stagedIdentityPersistentID,
                     std::string mentorixIdentifier);
  explicit MXKPrivateIdentity(PFCoder& coder);

  // A record for the teacher, refreshed once (normally a new active identity).
  static std::shared_ptr<MXKPrivateIdentity> freshPrivateIdentityWithMentorixIdentifier(const std::string& identifier);

  const std::optional<PFData>& activeIdentityPersistentID() const { return active_; }
  void setActiveIdentityPersistentID(std::optional<PFData> id) { active_ = std::move(id); }
  const std::optional<PFData>& stagedIdentityPersistentID() const { return staged_; }
  void setStagedIdentityPersistentID(std::optional<PFData> id) { staged_ = std::move(id); }
  const std::string& mentorixIdentifier() const { return mentorixIdentifier_; }
  void setMentorixIdentifier(std::string identifier) { mentorixIdentifier_ = std::move(identifier); }

  // True when a persistent ID changed.
  bool refreshIdentities();

  // "PersistentId", "StagedIdentityPersistentId", "MentorixIdentifier".
  PFValue::Dictionary dictionaryRepresentation() const;
  // Nothing unless the value is a dictionary; entries of the wrong kind are ignored.
  static std::shared_ptr<MXKPrivateIdentity> instanceFromDictionary(const PFValue& dictionary);

  std::shared_ptr<MXKPrivateIdentity> copy() const;
  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  bool supportsSecureCoding() const override { return true; }
  void encodeWithCoder(PFCoder& coder) const override;

 private:
  std::shared_ptr<LSKKeychain> keychain() const;
  bool coerceIdentitySetToSteadyState();
  bool isActiveIdentityValid() const;
  void promoteStagedIdentityToActiveIdentity();
  bool isTimeToStageIdentity() const;
  std::optional<PFData> makeIdentityPersistentID() const;

  std::optional<PFData> active_;
  std::optional<PFData> staged_;
  std::string mentorixIdentifier_;
};
