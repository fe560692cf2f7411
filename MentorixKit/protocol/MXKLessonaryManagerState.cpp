/*
 * Carries a class session snapshot through two serial forms and compares snapshots by value. The
 * archive form goes through PFCoder: encodeWithCoder writes keyed values and the decoding
 * constructor reads them back, with nested states as coded objects. The dictionary form is built
 * by dictionaryRepresentation and read by instanceFromDictionary, with nested states as
 * dictionaries of their own. Each form has its own key table, and a writer and its reader must use
 * the same entry, because a key that is not found reads as false, 0 or none instead of failing. A
 * new field therefore has to be added to both writers, both readers and isEqual.
 */
#include "MentorixKit/protocol/MXKLessonaryManagerState.h"

#include "platform/foundation/PFCoder.h"

PF_REGISTER_CLASS(MXKLessonaryManagerState, PFObject);

namespace {
// The archive's keys.
constexpr const char* kManagerStateIdleKey = "isIdle";
// These strings are the stored format. Renaming one makes archives written earlier decode that
// field as its default, with no error to show for it.
constexpr const char* kManagerStateBrowsingKey = "isBrowsing";
constexpr const char* kManagerStateEnrolledDevicesKey = "enrolledDeviceCount";
constexpr const char* kManagerStateEnrolledStudentsKey = "enrolledStudentCount";
constexpr const char* kManagerStateNearbyDevicesKey = "nearbyDeviceCount";
constexpr const char* kManagerStateSessionKey = "activeSessionIdentifier";
constexpr const char* kManagerStateActiveFingerprintKey = "activeIdentityFingerprint";
constexpr const char* kManagerStateStagedFingerprintKey = "stagedIdentityFingerprint";
constexpr const char* kManagerStateIPAddressKey = "IPAddress";
constexpr const char* kManagerStateConnectionsKey = "deviceConnectionManagerStates";
constexpr const char* kManagerStateInvitationKey = "invitationSessionState";
constexpr const char* kManagerStatePopulatedVSMDataKey = "populatedVSMData";
constexpr const char* kManagerStateCommonNameKey = "commonName";
constexpr const char* kManagerStateAssertionsKey = "activityAssertionCount";

// The dictionary form's keys.
constexpr const char* kManagerStateDictionaryIdleKey = "IsIdle";
// The dictionary keys differ from the archive keys in more than their table: they start with a
// capital, so "isBrowsing" does not find "IsBrowsing". The two sets cannot stand in for each
// other.
constexpr const char* kManagerStateDictionaryBrowsingKey = "IsBrowsing";
constexpr const char* kManagerStateDictionaryEnrolledDevicesKey = "EnrolledDeviceCount";
constexpr const char* kManagerStateDictionaryEnrolledStudentsKey = "EnrolledStudentCount";
constexpr const char* kManagerStateDictionaryNearbyDevicesKey = "NearbyDeviceCount";
constexpr const char* kManagerStateDictionarySessionKey = "ActiveSessionIdentifier";
constexpr const char* kManagerStateDictionaryActiveFingerprintKey = "ActiveIdentityFingerprint";
constexpr const char* kManagerStateDictionaryStagedFingerprintKey = "StagedIdentityFingerprint";
constexpr const char* kManagerStateDictionaryInvitationKey = "InvitationSessionState";
constexpr const char* kManagerStateDictionaryConnectionsKey = "DeviceConnectionManagerStates";
constexpr const char* kManagerStateDictionaryPopulatedVSMDataKey = "PopulatedVSMData";
constexpr const char* kManagerStateDictionaryCommonNameKey = "CommonName";
constexpr const char* kManagerStateDictionaryAssertionsKey = "ActivityAssertionCount";

// Leaves the key out when there is no value, so none comes back as none. An empty string is a
// value and is written, which keeps it distinct from none.
void managerStateEncodeString(PFCoder& coder, const std::optional<std::string>& value, const char* key) {
  if (value) coder.encodeValue(PFValue(*value), key);
}

// Gives none both for a missing key and for an entry that is not a string. The text is copied, so
// the result does not depend on the dictionary's lifetime.
std::optional<std::string> managerStateString(const PFValue::Dictionary& dictionary, const char* key) {
  auto it = dictionary.find(key);
  if (it == dictionary.end()) return std::nullopt;
  const std::string* text = it->second.stringValue();
  return text ? std::optional<std::string>(*text) : std::nullopt;
}

// A missing entry and one without an integer value both read as 0, so the caller cannot tell
// either from a stored 0.
std::int64_t managerStateInteger(const PFValue::Dictionary& dictionary, const char* key) {
  auto it = dictionary.find(key);
  return it == dictionary.end() ? 0 : it->second.integerValue().value_or(0);
}

// The lookup result is tested first because the end iterator must not be dereferenced. An entry
// without a boolean value reads as false.
bool managerStateBool(const PFValue::Dictionary& dictionary, const char* key) {
  auto it = dictionary.find(key);
  return it != dictionary.end() && it->second.boolValue().value_or(false);
}

// Compares by content and not by pointer. Two nulls are equal, and a null never equals an object;
// the first test settles both cases, so isEqual is called only with two objects present.
template <class T>
bool managerStateObjectsEqual(const std::shared_ptr<T>& a, const std::shared_ptr<T>& b) {
  if (!a || !b) return !a && !b;
  return a->isEqual(*b);
}
}  // namespace

// The initializers follow the order in which the header declares the fields, which is the order
// C++ runs them in. Each value is found by its key, so this order need not match that of
// encodeWithCoder. The connection list is filled in the body because its elements have to be
// checked one by one.
MXKLessonaryManagerState::MXKLessonaryManagerState(PFCoder& coder)
    : idle_(coder.decodeNumberForKey(kManagerStateIdleKey).boolValue().value_or(false)),
      browsing_(coder.decodeNumberForKey(kManagerStateBrowsingKey).boolValue().value_or(false)),
      populatedVSMData_(coder.decodeNumberForKey(kManagerStatePopulatedVSMDataKey).boolValue().value_or(false)),
      enrolledDeviceCount_(coder.decodeNumberForKey(kManagerStateEnrolledDevicesKey).integerValue().value_or(0)),
      enrolledStudentCount_(coder.decodeNumberForKey(kManagerStateEnrolledStudentsKey).integerValue().value_or(0)),
      nearbyDeviceCount_(coder.decodeNumberForKey(kManagerStateNearbyDevicesKey).integerValue().value_or(0)),
      activityAssertionCount_(coder.decodeNumberForKey(kManagerStateAssertionsKey).integerValue().value_or(0)),
      activeSessionIdentifier_(coder.decodeStringForKey(kManagerStateSessionKey)),
      activeIdentityFingerprint_(coder.decodeStringForKey(kManagerStateActiveFingerprintKey)),
      stagedIdentityFingerprint_(coder.decodeStringForKey(kManagerStateStagedFingerprintKey)),
      IPAddress_(coder.decodeStringForKey(kManagerStateIPAddressKey)),
      commonName_(coder.decodeStringForKey(kManagerStateCommonNameKey)),
      invitationSessionState_(coder.decodeObjectOfClass<MXKInvitationSessionState>(kManagerStateInvitationKey)) {
  // Only the named class is asked for as an element. An element that does not come out as a
  // connection state is skipped, and without an array the list stays empty.
  if (auto array = coder.decodeArrayOfClasses({"MXKDeviceConnectionManagerState"}, kManagerStateConnectionsKey)) {
    for (const auto& element : *array)
      if (auto state = element.objectAs<MXKDeviceConnectionManagerState>())
        deviceConnectionManagerStates_.push_back(std::move(state));
  }
}

// Flags and counts are written even when false or 0, while strings and the invitation state are
// written only when set. The decoding constructor relies on the same split: an absent optional key
// means none.
void MXKLessonaryManagerState::encodeWithCoder(PFCoder& coder) const {
  coder.encodeValue(PFValue(idle_), kManagerStateIdleKey);
  coder.encodeValue(PFValue(browsing_), kManagerStateBrowsingKey);
  coder.encodeValue(PFValue(enrolledDeviceCount_), kManagerStateEnrolledDevicesKey);
  coder.encodeValue(PFValue(enrolledStudentCount_), kManagerStateEnrolledStudentsKey);
  coder.encodeValue(PFValue(nearbyDeviceCount_), kManagerStateNearbyDevicesKey);
  managerStateEncodeString(coder, activeSessionIdentifier_, kManagerStateSessionKey);
  managerStateEncodeString(coder, activeIdentityFingerprint_, kManagerStateActiveFingerprintKey);
  managerStateEncodeString(coder, stagedIdentityFingerprint_, kManagerStateStagedFingerprintKey);
  managerStateEncodeString(coder, IPAddress_, kManagerStateIPAddressKey);
  PFValue::Array states;
  // Null entries are left out, so a list of A, null, B decodes as A, B and the copy is no longer
  // equal to its source. The cast to PFObject stores the state as a coded object, not as a
  // dictionary.
  for (const auto& state : deviceConnectionManagerStates_)
    if (state) states.emplace_back(std::static_pointer_cast<PFObject>(state));
  coder.encodeValue(PFValue(std::move(states)), kManagerStateConnectionsKey);
  // A null state writes no key, which decodes as null again.
  if (invitationSessionState_) coder.encodeObject(invitationSessionState_, kManagerStateInvitationKey);
  coder.encodeValue(PFValue(populatedVSMData_), kManagerStatePopulatedVSMDataKey);
  managerStateEncodeString(coder, commonName_, kManagerStateCommonNameKey);
  coder.encodeValue(PFValue(activityAssertionCount_), kManagerStateAssertionsKey);
}

// The flags, the counts and the connection list are present in every result, so a reader can rely
// on them. The identifier, the fingerprints, the common name and the invitation state appear only
// when set.
PFValue::Dictionary MXKLessonaryManagerState::dictionaryRepresentation() const {
  PFValue::Dictionary dictionary{
      {kManagerStateDictionaryIdleKey, PFValue(idle_)},
      {kManagerStateDictionaryBrowsingKey, PFValue(browsing_)},
      {kManagerStateDictionaryEnrolledDevicesKey, PFValue(enrolledDeviceCount_)},
      {kManagerStateDictionaryEnrolledStudentsKey, PFValue(enrolledStudentCount_)},
      {kManagerStateDictionaryNearbyDevicesKey, PFValue(nearbyDeviceCount_)},
      {kManagerStateDictionaryPopulatedVSMDataKey, PFValue(populatedVSMData_)},
      {kManagerStateDictionaryAssertionsKey, PFValue(activityAssertionCount_)},
  };
  if (activeSessionIdentifier_) dictionary[kManagerStateDictionarySessionKey] = PFValue(*activeSessionIdentifier_);
  if (activeIdentityFingerprint_)
    dictionary[kManagerStateDictionaryActiveFingerprintKey] = PFValue(*activeIdentityFingerprint_);
  if (stagedIdentityFingerprint_)
    dictionary[kManagerStateDictionaryStagedFingerprintKey] = PFValue(*stagedIdentityFingerprint_);
  if (commonName_) dictionary[kManagerStateDictionaryCommonNameKey] = PFValue(*commonName_);
  if (invitationSessionState_)
    dictionary[kManagerStateDictionaryInvitationKey] = PFValue(invitationSessionState_->dictionaryRepresentation());
  PFValue::Array states;
  // Each state adds its own dictionary, in list order. Null entries are dropped, so the array can
  // be shorter than the list.
  for (const auto& state : deviceConnectionManagerStates_)
    if (state) states.emplace_back(state->dictionaryRepresentation());
  // Stored even when empty, so no connections shows as an empty array and not as a missing key.
  dictionary[kManagerStateDictionaryConnectionsKey] = PFValue(std::move(states));
  return dictionary;
}

// Reads leniently and never returns null: an empty dictionary gives a default state. The address
// stays none because the dictionary form does not carry it, so a state that has an address is not
// equal to its own copy made through the dictionary.
std::shared_ptr<MXKLessonaryManagerState> MXKLessonaryManagerState::instanceFromDictionary(
    const PFValue::Dictionary& dictionary) {
  auto state = std::make_shared<MXKLessonaryManagerState>();
  state->idle_ = managerStateBool(dictionary, kManagerStateDictionaryIdleKey);
  state->browsing_ = managerStateBool(dictionary, kManagerStateDictionaryBrowsingKey);
  state->populatedVSMData_ = managerStateBool(dictionary, kManagerStateDictionaryPopulatedVSMDataKey);
  state->enrolledDeviceCount_ = managerStateInteger(dictionary, kManagerStateDictionaryEnrolledDevicesKey);
  state->enrolledStudentCount_ = managerStateInteger(dictionary, kManagerStateDictionaryEnrolledStudentsKey);
  state->nearbyDeviceCount_ = managerStateInteger(dictionary, kManagerStateDictionaryNearbyDevicesKey);
  state->activityAssertionCount_ = managerStateInteger(dictionary, kManagerStateDictionaryAssertionsKey);
  state->activeSessionIdentifier_ = managerStateString(dictionary, kManagerStateDictionarySessionKey);
  state->activeIdentityFingerprint_ = managerStateString(dictionary, kManagerStateDictionaryActiveFingerprintKey);
  state->stagedIdentityFingerprint_ = managerStateString(dictionary, kManagerStateDictionaryStagedFingerprintKey);
  state->commonName_ = managerStateString(dictionary, kManagerStateDictionaryCommonNameKey);
  // An entry that is not an array leaves the list empty, and elements that are not dictionaries
  // are skipped: a dictionary, a number and a dictionary give two states, in their old order.
  if (auto it = dictionary.find(kManagerStateDictionaryConnectionsKey); it != dictionary.end()) {
    if (const auto* array = it->second.arrayValue()) {
      for (const auto& element : *array)
        if (const auto* entry = element.dictionaryValue())
          state->deviceConnectionManagerStates_.push_back(MXKDeviceConnectionManagerState::instanceFromDictionary(*entry));
    }
  }
  if (auto it = dictionary.find(kManagerStateDictionaryInvitationKey); it != dictionary.end())
    if (const auto* entry = it->second.dictionaryValue())
      state->invitationSessionState_ = MXKInvitationSessionState::instanceFromDictionary(*entry);
  return state;
}

// Besides the cast, the class names must agree, so a subclass that reports its own name is not
// equal to a plain state, whichever side the comparison starts from.
bool MXKLessonaryManagerState::isEqual(const PFObject& other) const {
  const auto* state = dynamic_cast<const MXKLessonaryManagerState*>(&other);
  if (!state || state->className() != className()) return false;
  // The sizes must match before the loop, which indexes both lists with one counter. Order counts:
  // A, B differs from B, A unless A and B are equal.
  if (state->deviceConnectionManagerStates_.size() != deviceConnectionManagerStates_.size()) return false;
  for (std::size_t i = 0; i < deviceConnectionManagerStates_.size(); ++i)
    if (!managerStateObjectsEqual(deviceConnectionManagerStates_[i], state->deviceConnectionManagerStates_[i]))
      return false;
  // The address and the assertion count take part too, so a change in either alone makes two
  // snapshots differ. For the optional strings, none and an empty string are different values.
  return state->idle_ == idle_ && state->browsing_ == browsing_ && state->populatedVSMData_ == populatedVSMData_ &&
         state->enrolledDeviceCount_ == enrolledDeviceCount_ && state->enrolledStudentCount_ == enrolledStudentCount_ &&
         state->nearbyDeviceCount_ == nearbyDeviceCount_ && state->activityAssertionCount_ == activityAssertionCount_ &&
         state->activeSessionIdentifier_ == activeSessionIdentifier_ &&
         state->activeIdentityFingerprint_ == activeIdentityFingerprint_ &&
         state->stagedIdentityFingerprint_ == stagedIdentityFingerprint_ && state->IPAddress_ == IPAddress_ &&
         state->commonName_ == commonName_ &&
         managerStateObjectsEqual(state->invitationSessionState_, invitationSessionState_);
}
