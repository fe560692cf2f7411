/*
 * Builds, compares and serialises an agenda action that opens one app, identified by its bundle
 * identifier and a platform number. Dictionary input goes through initWithDictionary, which checks
 * the entries and only then creates and fills the object; coded input goes through the coder
 * constructor, which substitutes defaults. Both output routes write the base class's part first
 * and then this class's fields. Changes are made on a mutable copy, whose setters assign the same
 * fields.
 */
#include "MentorixKit/agenda_model/MXKOpenAppAgendaAction.h"

#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFUUID.h"

PF_REGISTER_CLASS(MXKOpenAppAgendaAction, MXKAgendaAction);
PF_REGISTER_CLASS(MXKMutableOpenAppAgendaAction, MXKOpenAppAgendaAction);

namespace {
// Stored names: the first four are used for the dictionary and the coder alike, while the group
// has one key for each form.
constexpr const char* kOpenAppBundleIdentifierKey = "applicationBundleIdentifier";
constexpr const char* kName = "applicationName";
constexpr const char* kOpenAppPlatformKey = "platform";
constexpr const char* kOpenAppLockInAppKey = "lockInApp";
constexpr const char* kOpenAppGroupKey = "group";
constexpr const char* kOpenAppTargetGroupKey = "targetGroup";
}  // namespace

// A fresh UUID keeps two default-built actions from sharing an identifier.
MXKOpenAppAgendaAction::MXKOpenAppAgendaAction() : MXKOpenAppAgendaAction(PFUUID::UUID().UUIDString()) {}

MXKOpenAppAgendaAction::MXKOpenAppAgendaAction(std::string identifier)
    : MXKOpenAppAgendaAction(std::move(identifier), "", "", 0, false,
                             std::make_shared<MXKAgendaActionTargetGroupDescriptor>()) {}

// A group that is given is copied; null is stored as null and makes dictionaryValue leave out
// "group", an entry that initWithDictionary insists on.
MXKOpenAppAgendaAction::MXKOpenAppAgendaAction(std::string identifier, std::string applicationBundleIdentifier,
                                               std::string applicationName, std::uint64_t platform, bool lockInApp,
                                               const MXKAgendaActionTargetGroupDescriptorRef& targetGroupDescriptor)
    : MXKAgendaAction(std::move(identifier)),
      applicationBundleIdentifier_(std::move(applicationBundleIdentifier)),
      applicationName_(std::move(applicationName)),
      platform_(platform),
      lockInApp_(lockInApp),
      targetGroup_(targetGroupDescriptor ? targetGroupDescriptor->copy() : nullptr) {}

// The group descriptor is shared with the source action, not copied; the setter replaces the
// pointer, so the two actions can still be changed independently.
MXKOpenAppAgendaAction::MXKOpenAppAgendaAction(const MXKOpenAppAgendaAction& action)
    : MXKAgendaAction(action),
      applicationBundleIdentifier_(action.applicationBundleIdentifier_),
      applicationName_(action.applicationName_),
      platform_(action.platform_),
      lockInApp_(action.lockInApp_),
      targetGroup_(action.targetGroup_) {}

// Only the base part is set here. Platform 0, no lock and a null group are placeholders until
// initWithDictionary assigns the values it has read.
MXKOpenAppAgendaAction::MXKOpenAppAgendaAction(PFValue::Dictionary dictionary, std::string identifier)
    : MXKAgendaAction(std::move(dictionary), std::move(identifier)) {}

// An entry missing from the archive turns into an empty string, 0 or false, where
// initWithDictionary would return null for the same gap.
MXKOpenAppAgendaAction::MXKOpenAppAgendaAction(PFCoder& coder)
    : MXKAgendaAction(coder),
      applicationBundleIdentifier_(coder.decodeStringForKey(kOpenAppBundleIdentifierKey).value_or("")),
      applicationName_(coder.decodeStringForKey(kName).value_or("")),
      platform_(MXKNumberUnsigned(coder.decodeNumberForKey(kOpenAppPlatformKey)).value_or(0)),
      lockInApp_(MXKNumberBool(coder.decodeNumberForKey(kOpenAppLockInAppKey)).value_or(false)),
      targetGroup_(coder.decodeObjectOfClass<MXKAgendaActionTargetGroupDescriptor>(kOpenAppTargetGroupKey)) {}

// Every entry of this class is required. The values are held in locals until the last check has
// passed, so null is returned without an action having been made.
std::shared_ptr<MXKOpenAppAgendaAction> MXKOpenAppAgendaAction::initWithDictionary(
    const PFValue::Dictionary& dictionary) {
  auto* bundleIdentifier = MXKDictionaryString(dictionary, kOpenAppBundleIdentifierKey);
  auto* name = MXKDictionaryString(dictionary, kName);
  auto platform = MXKDictionaryUnsigned(dictionary, kOpenAppPlatformKey);
  auto lockInApp = MXKDictionaryBool(dictionary, kOpenAppLockInAppKey);
  // The pointers and optionals must be tested before they are dereferenced below. Platform 0 and a
  // false lock flag pass, since the test asks whether a value was read and not what it is. The
  // test on "group" demands a dictionary there before the helper builds the descriptor.
  if (!bundleIdentifier || !name || !platform || !lockInApp || !MXKDictionaryDictionary(dictionary, kOpenAppGroupKey))
    return nullptr;
  auto group = MXKTargetGroupFromActionDictionary(dictionary);
  if (!group) return nullptr;
  auto* identifier = identifierInDictionary(dictionary);
  if (!identifier) return nullptr;
  // The protected constructor is out of reach for std::make_shared, hence the direct new.
  std::shared_ptr<MXKOpenAppAgendaAction> action(new MXKOpenAppAgendaAction(dictionary, *identifier));
  action->applicationBundleIdentifier_ = *bundleIdentifier;
  action->applicationName_ = *name;
  action->platform_ = *platform;
  action->lockInApp_ = *lockInApp;
  action->targetGroup_ = std::move(group);
  return action;
}

// Current fields replace entries of the same name in the base dictionary, while its other entries
// pass through unchanged.
PFValue::Dictionary MXKOpenAppAgendaAction::dictionaryValue() const {
  auto dictionary = MXKAgendaAction::dictionaryValue();
  dictionary.insert_or_assign(kOpenAppBundleIdentifierKey, applicationBundleIdentifier_);
  dictionary.insert_or_assign(kName, applicationName_);
  dictionary.insert_or_assign(kOpenAppPlatformKey, PFValue(platform_));
  dictionary.insert_or_assign(kOpenAppLockInAppKey, lockInApp_);
  // With no group the key is erased, so that a group held in the base dictionary does not reappear
  // after setTargetGroup was given null.
  if (targetGroup_)
    dictionary.insert_or_assign(kOpenAppGroupKey, targetGroup_->dictionaryValue());
  else
    dictionary.erase(kOpenAppGroupKey);
  return dictionary;
}

// Gives the immutable class even when called on a mutable action, which makes it the way to freeze
// an edited one.
std::shared_ptr<MXKAgendaAction> MXKOpenAppAgendaAction::copy() const {
  return std::make_shared<MXKOpenAppAgendaAction>(*this);
}

std::shared_ptr<MXKAgendaAction> MXKOpenAppAgendaAction::mutableCopy() const {
  return std::make_shared<MXKMutableOpenAppAgendaAction>(*this);
}

// Writes the same keys the coder constructor reads; a new field has to be added to both.
void MXKOpenAppAgendaAction::encodeWithCoder(PFCoder& coder) const {
  MXKAgendaAction::encodeWithCoder(coder);
  coder.encodeValue(applicationBundleIdentifier_, kOpenAppBundleIdentifierKey);
  coder.encodeValue(applicationName_, kName);
  coder.encodeValue(PFValue(platform_), kOpenAppPlatformKey);
  coder.encodeValue(lockInApp_, kOpenAppLockInAppKey);
  coder.encodeObject(targetGroup_, kOpenAppTargetGroupKey);
}

// Identity is the quick way out, then the base part must match before the fields are compared. The
// group is compared as an object, so two separate descriptors with equal content can match.
bool MXKOpenAppAgendaAction::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  if (!MXKAgendaAction::isEqual(other)) return false;
  auto* action = dynamic_cast<const MXKOpenAppAgendaAction*>(&other);
  return action && applicationBundleIdentifier_ == action->applicationBundleIdentifier_ &&
         applicationName_ == action->applicationName_ && platform_ == action->platform_ &&
         lockInApp_ == action->lockInApp_ && PFObjectsEqual(targetGroup_, action->targetGroup_);
}

// Covers the fields compared in isEqual, so that actions equal there can hash alike. The two
// strings are combined by XOR: if they are the same text they cancel out, which costs only a
// collision.
std::size_t MXKOpenAppAgendaAction::hash() const {
  return MXKAgendaAction::hash() ^ MXKHashString(applicationBundleIdentifier_) ^ MXKHashString(applicationName_) ^
         std::hash<std::uint64_t>()(platform_) ^ std::hash<bool>()(lockInApp_) ^ MXKHashObject(targetGroup_.get());
}

std::vector<std::pair<std::string, std::string>> MXKOpenAppAgendaAction::descriptionProperties() const {
  return {{"applicationBundleIdentifier", applicationBundleIdentifier_},
          {"applicationName", applicationName_},
          {"platform", std::to_string(platform_)},
          {"lockInApp", lockInApp_ ? "1" : "0"},
          {"targetGroup", MXKModelDescriptionOf(targetGroup_.get())}};
}

// The caller's descriptor is copied, not kept; null removes the group.
void MXKMutableOpenAppAgendaAction::setTargetGroup(const MXKAgendaActionTargetGroupDescriptorRef& targetGroup) {
  targetGroup_ = targetGroup ? targetGroup->copy() : nullptr;
}
