/*
 * Holds two optional keychain persistent IDs and moves them through make, stage and promote in
 * refreshIdentities(). That method reads the time once, checks that the items behind the IDs can
 * be read, fills an empty active slot, replaces an active identity outside its time window, and
 * last stages a successor. The order matters: each step relies on the slots the one before left.
 * The identities themselves stay in the keychain; the record carries their IDs, and is stored
 * through a coder or as a dictionary, each with its own keys.
 */
#include "MentorixKit/protocol/MXKPrivateIdentity.h"

#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFUUID.h"
#include "platform/lessonarykit/LSKDateAdditions.h"
#include "platform/lessonarykit/keychain/LSKIdentityConfiguration.h"
#include "platform/lessonarykit/keychain/LSKKeychainProvider.h"

PF_REGISTER_CLASS(MXKPrivateIdentity, PFObject);

const char* const MXKPrivateIdentityGroupName = "com.vorel.lessonary";

namespace {

// These names are the stored format: a renamed ID key makes that ID in existing records read as
// absent, and a renamed identifier key makes instanceFromDictionary() reject them.
constexpr const char* kDictionaryActiveKey = "PersistentId";
constexpr const char* kDictionaryStagedKey = "StagedIdentityPersistentId";
constexpr const char* kDictionaryIdentifierKey = "MentorixIdentifier";

constexpr const char* kCoderActiveKey = "activeIdentityPersistentID";
constexpr const char* kCoderStagedKey = "stagedIdentityPersistentID";
constexpr const char* kCoderIdentifierKey = "mentorixIdentifier";
// Read as a fallback and never written, so a record decoded from these keys is encoded again under
// the current ones.
constexpr const char* kLegacyCoderActiveKey = "identityPersistentId";
constexpr const char* kLegacyCoderStagedKey = "stagedIdentityPersistentId";

PFDate nowFrom(MXKDateProviding* provider) {
  if (provider) return provider->now();
  MXKCurrentDateProvider current;
  return current.now();
}

}  // namespace

MXKPrivateIdentity::MXKPrivateIdentity(std::optional<PFData> activeIdentityPersistentID,
                                       std::optional<PFData> stagedIdentityPersistentID, std::string mentorixIdentifier)
    : activeIdentityPersistentID_(std::move(activeIdentityPersistentID)),
      stagedIdentityPersistentID_(std::move(stagedIdentityPersistentID)),
      mentorixIdentifier_(std::move(mentorixIdentifier)) {}

// Each ID falls back on its own, so an archive may mix old and new keys. A missing identifier
// becomes an empty string here, while instanceFromDictionary() refuses such a record.
MXKPrivateIdentity::MXKPrivateIdentity(PFCoder& coder) {
  activeIdentityPersistentID_ = coder.decodeDataForKey(kCoderActiveKey);
  if (!activeIdentityPersistentID_) activeIdentityPersistentID_ = coder.decodeDataForKey(kLegacyCoderActiveKey);
  stagedIdentityPersistentID_ = coder.decodeDataForKey(kCoderStagedKey);
  if (!stagedIdentityPersistentID_) stagedIdentityPersistentID_ = coder.decodeDataForKey(kLegacyCoderStagedKey);
  mentorixIdentifier_ = coder.decodeStringForKey(kCoderIdentifierKey).value_or("");
}

void MXKPrivateIdentity::encodeWithCoder(PFCoder& coder) const {
  if (activeIdentityPersistentID_) coder.encodeValue(*activeIdentityPersistentID_, kCoderActiveKey);
  if (stagedIdentityPersistentID_) coder.encodeValue(*stagedIdentityPersistentID_, kCoderStagedKey);
  coder.encodeValue(mentorixIdentifier_, kCoderIdentifierKey);
}

std::shared_ptr<MXKPrivateIdentity> MXKPrivateIdentity::freshPrivateIdentityWithMentorixIdentifier(
    const std::string& mentorixIdentifier, MXKDateProviding* dateProvider) {
  auto identity = std::make_shared<MXKPrivateIdentity>(std::nullopt, std::nullopt, mentorixIdentifier);
  identity->refreshIdentities(dateProvider);
  return identity;
}

LSKKeychainRef MXKPrivateIdentity::keychain() { return LSKKeychainProvider::sharedProvider().keychain(); }

std::optional<PFData> MXKPrivateIdentity::makeIdentityPersistentID(PFDate now) const {
  // The fresh UUID keeps the names apart when one teacher has both an active and a staged
  // identity.
  LSKIdentityConfiguration configuration(PFFormat("leader: %@ %@", mentorixIdentifier_, PFUUID::UUID().UUIDString()));
  // The certificate starts at the same "now" that the rotation reads.
  configuration.setValidityStartDate(now);
  auto chain = keychain();
  LSKIdentityRef identity = chain->makeIdentityWithConfiguration(configuration);
  if (!identity) return std::nullopt;
  // Only the ID goes back; the caller must put it in a slot, or nothing in the record refers to
  // the new keychain item.
  return chain->addIdentityToAccessGroup(*identity, MXKPrivateIdentityGroupName);
}

bool MXKPrivateIdentity::isActiveIdentityValid(PFDate now) const {
  if (!activeIdentityPersistentID_) return false;
  LSKIdentityRef identity = keychain()->identityWithPersistentID(*activeIdentityPersistentID_);
  if (!identity || !identity->certificate()) return false;
  const PFDateInterval& validity = identity->certificate()->validityDateInterval();
  // Hand over a day before the end, so that no connection meets an expired certificate.
  PFDateInterval shifted(validity.startDate().dateByAddingTimeInterval(-LSKDayInterval),
                         validity.endDate().dateByAddingTimeInterval(-LSKDayInterval));
  // The start moves a day earlier along with the end: a certificate valid from day 0 to day 365 is
  // accepted from day -1 to day 364, so on day 364.5 it counts as invalid.
  return shifted.containsDate(now);
}

bool MXKPrivateIdentity::isTimeToStageIdentity(PFDate now) const {
  if (stagedIdentityPersistentID_) return false;
  if (!activeIdentityPersistentID_) return true;
  LSKIdentityRef identity = keychain()->identityWithPersistentID(*activeIdentityPersistentID_);
  // Without a readable active certificate there is no date to count from, so a successor is wanted
  // at once.
  if (!identity || !identity->certificate()) return true;
  PFDate stageDate = identity->certificate()->validityDateInterval().startDate().dateByAddingTimeInterval(
      LSKHalfYearInterval);
  return stageDate < now;
}

// With no staged identity this simply empties the active slot, which refreshIdentities() uses to
// drop an identity that is out of its window.
void MXKPrivateIdentity::promoteStagedIdentityToActiveIdentity() {
  if (activeIdentityPersistentID_) {
    mxk_lessonaryGeneral().info("Promoting staged identity. Removing active identity");
    // Must come before the assignment, which overwrites the ID the removal needs.
    keychain()->discardItemWithPersistentID(*activeIdentityPersistentID_);
  }
  activeIdentityPersistentID_ = std::move(stagedIdentityPersistentID_);
  // A moved-from optional still has a value, so without the reset the staged slot would look
  // filled.
  stagedIdentityPersistentID_.reset();
}

bool MXKPrivateIdentity::coerceIdentitySetToSteadyState(PFDate now) {
  bool changed = false;
  if (!activeIdentityPersistentID_ && !stagedIdentityPersistentID_) {
    activeIdentityPersistentID_ = makeIdentityPersistentID(now);
    changed = true;
  }
  if (!activeIdentityPersistentID_) {
    promoteStagedIdentityToActiveIdentity();
    changed = true;
  }
  return changed;
}

// True means the refresh may go on: the ID is absent, readable, or dropped as lost. The role only
// serves the log.
bool MXKPrivateIdentity::checkIdentityItem(std::optional<PFData>& persistentID, const char* role, PFErrorRef* reason) {
  if (!persistentID) return true;
  PFErrorRef error;
  if (keychain()->identityWithPersistentIDOrError(*persistentID, &error)) return true;
  if (LSKKeychainErrorIsPassing(error)) {
    mxk_lessonaryGeneral().error("The %{public}@ teacher identity of %{public}@ cannot be read now; it is kept and "
                                 "nothing is replaced: %{public}@",
                                 role, mentorixIdentifier_, PFVerboseDescription(error));
    return false;
  }
  mxk_lessonaryGeneral().error("The %{public}@ teacher identity of %{public}@ is damaged or missing and is replaced; "
                               "devices enrolled with it cannot connect until enrolled again: %{public}@",
                               role, mentorixIdentifier_, PFVerboseDescription(error));
  PFSetError(reason, error);
  // The item is gone from its place (moved aside and kept, or missing):
  // nothing is left to remove.
  persistentID.reset();
  return true;
}

bool MXKPrivateIdentity::refreshIdentities(MXKDateProviding* dateProvider, PFErrorRef* replacementReason) {
  const PFDate now = nowFrom(dateProvider);
  // Noted before the checks, which can clear an ID; comparing afterwards shows that a slot was
  // dropped.
  const bool hadActive = activeIdentityPersistentID_.has_value(), hadStaged = stagedIdentityPersistentID_.has_value();
  PFErrorRef activeReason;
  if (!checkIdentityItem(activeIdentityPersistentID_, "active", &activeReason)) return false;
  if (activeReason) PFSetError(replacementReason, activeReason);
  // A staged item that cannot be read now waits, with the active one as it is.
  if (!checkIdentityItem(stagedIdentityPersistentID_, "staged", nullptr)) return activeReason != nullptr;
  bool changed = hadActive != activeIdentityPersistentID_.has_value() || hadStaged != stagedIdentityPersistentID_.has_value();
  // The call stands first in the || so that it runs even when changed is already true.
  changed = coerceIdentitySetToSteadyState(now) || changed;
  if (!isActiveIdentityValid(now)) {
    // Say A is active, S is staged and both are past their window: the first promotion removes A
    // and makes S active, the second removes S and leaves both slots empty, and a new identity is
    // made. With S valid, the first promotion is enough.
    promoteStagedIdentityToActiveIdentity();
    if (!isActiveIdentityValid(now)) promoteStagedIdentityToActiveIdentity();
    if (!activeIdentityPersistentID_) activeIdentityPersistentID_ = makeIdentityPersistentID(now);
    changed = true;
  }
  // An identity just made starts at now and is not due. If making it failed, the empty active slot
  // counts as due, so this tries once more and the next refresh can promote the result.
  if (isTimeToStageIdentity(now)) {
    stagedIdentityPersistentID_ = makeIdentityPersistentID(now);
    changed = true;
  }
  return changed;
}

PFValue::Dictionary MXKPrivateIdentity::dictionaryRepresentation() const {
  PFValue::Dictionary dictionary;
  if (activeIdentityPersistentID_) dictionary[kDictionaryActiveKey] = *activeIdentityPersistentID_;
  if (stagedIdentityPersistentID_) dictionary[kDictionaryStagedKey] = *stagedIdentityPersistentID_;
  dictionary[kDictionaryIdentifierKey] = mentorixIdentifier_;
  return dictionary;
}

std::shared_ptr<MXKPrivateIdentity> MXKPrivateIdentity::instanceFromDictionary(const PFValue::Dictionary& dictionary) {
  auto read = [&](const char* key) -> std::optional<PFData> {
    auto it = dictionary.find(key);
    if (it == dictionary.end() || !it->second.isData()) return std::nullopt;
    return *it->second.dataValue();
  };
  auto identifier = dictionary.find(kDictionaryIdentifierKey);
  if (identifier == dictionary.end() || !identifier->second.isString()) return nullptr;
  return std::make_shared<MXKPrivateIdentity>(read(kDictionaryActiveKey), read(kDictionaryStagedKey),
                                              *identifier->second.stringValue());
}

// Both records name the same keychain items: a promotion in one removes the active item the other
// may still refer to.
std::shared_ptr<MXKPrivateIdentity> MXKPrivateIdentity::copy() const {
  return std::make_shared<MXKPrivateIdentity>(activeIdentityPersistentID_, stagedIdentityPersistentID_,
                                              mentorixIdentifier_);
}

// The persistent IDs are never printed, only their lengths.
std::string MXKPrivateIdentity::description() const {
  auto length = [](const std::optional<PFData>& id) {
    return id ? PFFormat("persistent ID with length %lu", static_cast<unsigned long>(id->size())) : std::string("nil");
  };
  return PFFormat("<%@: activeIdentityPersistentID=%@, stagedIdentityPersistentID=%@, mentorixIdentifier=%@>",
                  className(), length(activeIdentityPersistentID_), length(stagedIdentityPersistentID_),
                  mentorixIdentifier_);
}

bool MXKPrivateIdentity::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  auto* o = dynamic_cast<const MXKPrivateIdentity*>(&other);
  return o && typeid(*o) == typeid(*this) && o->activeIdentityPersistentID_ == activeIdentityPersistentID_ &&
         o->stagedIdentityPersistentID_ == stagedIdentityPersistentID_ &&
         o->mentorixIdentifier_ == mentorixIdentifier_;
}

std::size_t MXKPrivateIdentity::hash() const {
  std::size_t h = std::hash<std::string>()(mentorixIdentifier_);
  // XOR ignores order, so swapping the two IDs gives an equal hash though the records differ;
  // isEqual() tells them apart.
  if (activeIdentityPersistentID_) h ^= PFValue(*activeIdentityPersistentID_).hash();
  if (stagedIdentityPersistentID_) h ^= PFValue(*stagedIdentityPersistentID_).hash();
  return h;
}
