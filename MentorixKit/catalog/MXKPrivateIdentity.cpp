/*
 * Manages a pair of keychain identities, one active and one staged to follow it, of which the
 * object itself holds only the persistent IDs. refreshIdentities drives the life cycle: it fills
 * an empty active slot, replaces an active identity outside its validity window, then stages a
 * successor when one is due. Validity and age are read from the certificate in the keychain each
 * time, not stored. Changes to the keychain happen at once, so the owner has to save the record
 * after a refresh that reports a change. The rest turns the record into coder and dictionary forms
 * and compares it.
 */
#include "MentorixKit/catalog/MXKPrivateIdentity.h"

#include <functional>
#include <typeinfo>

#include "MentorixKit/catalog/MXKCatalogCoding.h"
#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFDate.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFUUID.h"
#include "platform/lessonarykit/LSKDateAdditions.h"
#include "platform/lessonarykit/LSKIdentityConfiguration.h"
#include "platform/lessonarykit/LSKKeychain.h"
#include "platform/lessonarykit/LSKKeychainProvider.h"

PF_REGISTER_CLASS(MXKPrivateIdentity, PFObject);

namespace {
const PFLogger& logger() {
  static const PFLogger log("com.vorel.lessonary", "General");
  return log;
}
std::size_t hashOf(const std::optional<PFData>& data) {
  return data ? std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()))
              : 0;
}
}  // namespace

MXKPrivateIdentity::MXKPrivateIdentity(std::optional<PFData> active, std::optional<PFData> staged,
                                       std::string mentorixIdentifier)
    : active_(std::move(active)), staged_(std::move(staged)), mentorixIdentifier_(std::move(mentorixIdentifier)) {}

// Each ID is looked for under two keys, the second only when the first gives nothing;
// encodeWithCoder writes just the first of each pair. A missing identifier becomes an empty
// string.
MXKPrivateIdentity::MXKPrivateIdentity(PFCoder& coder) {
  active_ = coder.decodeDataForKey("activeIdentityPersistentID");
  if (!active_) active_ = coder.decodeDataForKey("identityPersistentId");
  staged_ = coder.decodeDataForKey("stagedIdentityPersistentID");
  if (!staged_) staged_ = coder.decodeDataForKey("stagedIdentityPersistentId");
  mentorixIdentifier_ = coder.decodeStringForKey("mentorixIdentifier").value_or("");
}

void MXKPrivateIdentity::encodeWithCoder(PFCoder& coder) const {
  mxk_catalog_coding::encodeOptionalData(coder, active_, "activeIdentityPersistentID");
  mxk_catalog_coding::encodeOptionalData(coder, staged_, "stagedIdentityPersistentID");
  coder.encodeValue(PFValue(mentorixIdentifier_), "mentorixIdentifier");
}

std::shared_ptr<MXKPrivateIdentity> MXKPrivateIdentity::freshPrivateIdentityWithMentorixIdentifier(
    const std::string& identifier) {
  auto identity = std::make_shared<MXKPrivateIdentity>(std::nullopt, std::nullopt, identifier);
  identity->refreshIdentities();
  return identity;
}

std::shared_ptr<LSKKeychain> MXKPrivateIdentity::keychain() const {
  return LSKKeychainProvider::sharedProvider().keychain();
}

// The new UUID gives each identity a name of its own, even for the same teacher. The result is the
// persistent ID from adding the identity to the access group, and a failed creation gives nothing.
std::optional<PFData> MXKPrivateIdentity::makeIdentityPersistentID() const {
  LSKIdentityConfiguration configuration(PFFormat("leader: %@ %@", mentorixIdentifier_, PFUUID::UUID().UUIDString()));
  auto chain = keychain();
  auto identity = chain->makeIdentityWithConfiguration(configuration);
  if (!identity) return std::nullopt;
  return chain->addIdentityToAccessGroup(*identity, MXKPrivateIdentityGroupName);
}

bool MXKPrivateIdentity::isActiveIdentityValid() const {
  if (!active_) return false;
  auto identity = keychain()->identityWithPersistentID(*active_);
  if (!identity || !identity->certificate()) return false;
  const PFDateInterval& validity = identity->certificate()->validityDateInterval();
  PFDate now = PFDate::now();
  // The window is shifted one day earlier at both ends, bounds included. A certificate running
  // from day 10 to day 375 counts as valid from day 9 to day 374, which tolerates a clock slightly
  // behind and leaves a day to switch over.
  return validity.startDate().dateByAddingTimeInterval(-LSKDayInterval) <= now &&
         now <= validity.endDate().dateByAddingTimeInterval(-LSKDayInterval);
}

bool MXKPrivateIdentity::isTimeToStageIdentity() const {
  // An existing successor is never replaced here. With no active identity, or one whose
  // certificate cannot be read, staging is due at once.
  if (staged_) return false;
  if (!active_) return true;
  auto identity = keychain()->identityWithPersistentID(*active_);
  if (!identity || !identity->certificate()) return true;
  // Age counts from the start of the certificate, not back from its end. One that ends before this
  // point gets no successor in advance, and refreshIdentities makes a new active identity once it
  // is no longer valid.
  PFDate stageAt = identity->certificate()->validityDateInterval().startDate().dateByAddingTimeInterval(
      LSKHalfYearInterval);
  return stageAt < PFDate::now();
}

void MXKPrivateIdentity::promoteStagedIdentityToActiveIdentity() {
  if (active_) {
    logger().info("Promoting staged identity. Removing active identity");
    // The item is removed while its ID is still known; after the assignment below nothing here
    // could name it.
    keychain()->removeItemWithPersistentID(*active_);
  }
  active_ = std::move(staged_);
  // Moving from an optional leaves it engaged, so without the reset staged_ would still seem to
  // hold an ID. With nothing staged, both slots end up empty.
  staged_.reset();
}

bool MXKPrivateIdentity::coerceIdentitySetToSteadyState() {
  bool changed = false;
  if (!active_ && !staged_) {
    active_ = makeIdentityPersistentID();
    changed = true;
  }
  // Reached with a staged identity but no active one, for instance when an earlier refresh could
  // create only the successor. No keychain item is removed then.
  if (!active_) {
    promoteStagedIdentityToActiveIdentity();
    changed = true;
  }
  return changed;
}

bool MXKPrivateIdentity::refreshIdentities() {
  bool changed = coerceIdentitySetToSteadyState();
  if (!isActiveIdentityValid()) {
    promoteStagedIdentityToActiveIdentity();
    // The successor may be out of its window as well. With A active and B staged, both expired,
    // the first promotion removes A, the second removes B, and the next line makes a fresh
    // identity. With nothing staged, the second promotion does nothing.
    if (!isActiveIdentityValid()) promoteStagedIdentityToActiveIdentity();
    if (!active_) active_ = makeIdentityPersistentID();
    changed = true;
  }
  if (isTimeToStageIdentity()) {
    staged_ = makeIdentityPersistentID();
    changed = true;
  }
  return changed;
}

// These keys differ from the coder's, so the two forms cannot be read in place of each other. A
// missing ID leaves its key out.
PFValue::Dictionary MXKPrivateIdentity::dictionaryRepresentation() const {
  PFValue::Dictionary dictionary{{"MentorixIdentifier", PFValue(mentorixIdentifier_)}};
  if (active_) dictionary["PersistentId"] = PFValue(*active_);
  if (staged_) dictionary["StagedIdentityPersistentId"] = PFValue(*staged_);
  return dictionary;
}

std::shared_ptr<MXKPrivateIdentity> MXKPrivateIdentity::instanceFromDictionary(const PFValue& dictionary) {
  if (!dictionary.isDictionary()) return nullptr;
  auto data = [&](const char* key) -> std::optional<PFData> {
    const PFData* d = dictionary[key].dataValue();
    return d ? std::optional<PFData>(*d) : std::nullopt;
  };
  const std::string* identifier = dictionary["MentorixIdentifier"].stringValue();
  return std::make_shared<MXKPrivateIdentity>(data("PersistentId"), data("StagedIdentityPersistentId"),
                                              identifier ? *identifier : std::string());
}

// The copy names the same keychain items. A promotion on either object removes an item that the
// other may still refer to.
std::shared_ptr<MXKPrivateIdentity> MXKPrivateIdentity::copy() const {
  return std::make_shared<MXKPrivateIdentity>(active_, staged_, mentorixIdentifier_);
}

bool MXKPrivateIdentity::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  // The exact type is compared, which makes the cast below valid and keeps the result the same
  // from either side.
  if (typeid(other) != typeid(*this)) return false;
  const auto& o = static_cast<const MXKPrivateIdentity&>(other);
  return active_ == o.active_ && staged_ == o.staged_ && mentorixIdentifier_ == o.mentorixIdentifier_;
}

std::size_t MXKPrivateIdentity::hash() const {
  // Built from the same three fields as isEqual, so equal records hash alike. XOR ignores order:
  // swapping the active and staged IDs gives an unequal record with the same hash, which is
  // allowed.
  return hashOf(active_) ^ hashOf(staged_) ^ std::hash<std::string>()(mentorixIdentifier_);
}
