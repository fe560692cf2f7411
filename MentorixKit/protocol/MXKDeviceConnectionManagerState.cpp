/*
 * Carries one device connection's state through two outside forms and back: a keyed archive, by
 * way of the coder constructor and encodeWithCoder, and a dictionary, by way of
 * dictionaryRepresentation and instanceFromDictionary. The two forms have separate key sets and
 * differ over the error code, which the archive always holds but the dictionary holds only beside
 * an error domain. Absent text is left out of both rather than written as an empty string.
 */
#include "MentorixKit/protocol/MXKDeviceConnectionManagerState.h"

#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFFormat.h"

PF_REGISTER_CLASS(MXKDeviceConnectionManagerState, PFObject);

namespace {
constexpr const char* kConnectionStateDeviceIdentifierKey = "deviceIdentifier";
constexpr const char* kConnectionStateNameKey = "name";
constexpr const char* kConnectionStateLockStateKey = "lockState";
constexpr const char* kConnectionStateErrorDomainKey = "errorDomain";
constexpr const char* kConnectionStateErrorCodeKey = "errorCode";

// Not just the archive keys recapitalised: the field archived as "name" is "ConnectionState" here.
// Changing a key in either set breaks the reading of data already written with it.
constexpr const char* kConnectionStateDictionaryDeviceIdentifierKey = "DeviceIdentifier";
constexpr const char* kConnectionStateDictionaryNameKey = "ConnectionState";
constexpr const char* kConnectionStateDictionaryLockStateKey = "LockState";
constexpr const char* kConnectionStateDictionaryErrorDomainKey = "ErrorDomain";
constexpr const char* kConnectionStateDictionaryErrorCodeKey = "ErrorCode";

// A missing key and a value that is not a string end alike, as nullopt, so a number under
// "LockState" reads as no lock state and the other entries are still used.
std::optional<std::string> connectionStateStringEntry(const PFValue::Dictionary& dictionary, const char* key) {
  auto it = dictionary.find(key);
  if (it == dictionary.end()) return std::nullopt;
  const std::string* text = it->second.stringValue();
  return text ? std::optional<std::string>(*text) : std::nullopt;
}
}  // namespace

// A missing error code becomes 0, the field's default, so a 0 does not tell whether a code was
// stored.
MXKDeviceConnectionManagerState::MXKDeviceConnectionManagerState(PFCoder& coder)
    : deviceIdentifier_(coder.decodeStringForKey(kConnectionStateDeviceIdentifierKey)),
      name_(coder.decodeStringForKey(kConnectionStateNameKey)),
      lockState_(coder.decodeStringForKey(kConnectionStateLockStateKey)),
      errorDomain_(coder.decodeStringForKey(kConnectionStateErrorDomainKey)),
      errorCode_(coder.decodeNumberForKey(kConnectionStateErrorCodeKey).integerValue().value_or(0)) {}

void MXKDeviceConnectionManagerState::encodeWithCoder(PFCoder& coder) const {
  if (deviceIdentifier_) coder.encodeValue(PFValue(*deviceIdentifier_), kConnectionStateDeviceIdentifierKey);
  if (name_) coder.encodeValue(PFValue(*name_), kConnectionStateNameKey);
  if (lockState_) coder.encodeValue(PFValue(*lockState_), kConnectionStateLockStateKey);
  if (errorDomain_) coder.encodeValue(PFValue(*errorDomain_), kConnectionStateErrorDomainKey);
  // Written even without a domain, so a code of 5 with no domain stays in the archive.
  coder.encodeValue(PFValue(errorCode_), kConnectionStateErrorCodeKey);
}

PFValue::Dictionary MXKDeviceConnectionManagerState::dictionaryRepresentation() const {
  PFValue::Dictionary dictionary;
  if (deviceIdentifier_) dictionary[kConnectionStateDictionaryDeviceIdentifierKey] = PFValue(*deviceIdentifier_);
  if (name_) dictionary[kConnectionStateDictionaryNameKey] = PFValue(*name_);
  if (lockState_) dictionary[kConnectionStateDictionaryLockStateKey] = PFValue(*lockState_);
  // Domain and code go in together or not at all. With code 5 and no domain neither key appears,
  // and instanceFromDictionary then gives code 0, so the copy does not equal the original.
  if (errorDomain_) {
    dictionary[kConnectionStateDictionaryErrorDomainKey] = PFValue(*errorDomain_);
    dictionary[kConnectionStateDictionaryErrorCodeKey] = PFValue(errorCode_);
  }
  return dictionary;
}

// Gives a state for any dictionary, even an empty one; whatever cannot be read keeps its default.
std::shared_ptr<MXKDeviceConnectionManagerState> MXKDeviceConnectionManagerState::instanceFromDictionary(
    const PFValue::Dictionary& dictionary) {
  auto state = std::make_shared<MXKDeviceConnectionManagerState>();
  state->deviceIdentifier_ = connectionStateStringEntry(dictionary, kConnectionStateDictionaryDeviceIdentifierKey);
  state->name_ = connectionStateStringEntry(dictionary, kConnectionStateDictionaryNameKey);
  state->lockState_ = connectionStateStringEntry(dictionary, kConnectionStateDictionaryLockStateKey);
  state->errorDomain_ = connectionStateStringEntry(dictionary, kConnectionStateDictionaryErrorDomainKey);
  if (auto it = dictionary.find(kConnectionStateDictionaryErrorCodeKey); it != dictionary.end()) {
    state->errorCode_ = it->second.integerValue().value_or(0);
  }
  return state;
}

bool MXKDeviceConnectionManagerState::isEqual(const PFObject& other) const {
  // The cast accepts subclasses too, so the class names are compared as well; that keeps the
  // result the same whichever of the two objects is asked.
  const auto* state = dynamic_cast<const MXKDeviceConnectionManagerState*>(&other);
  return state && state->className() == className() && state->deviceIdentifier_ == deviceIdentifier_ &&
         state->name_ == name_ && state->lockState_ == lockState_ && state->errorDomain_ == errorDomain_ && state->errorCode_ == errorCode_;
}

// For logs: absent text shows as "(null)", and the lock state is not included.
std::string MXKDeviceConnectionManagerState::description() const {
  return PFFormat("<%@: %p> (device: %@, state: %@, error: %@ %ld)", className(), static_cast<const void*>(this),
                  deviceIdentifier_.value_or("(null)"), name_.value_or("(null)"), errorDomain_.value_or("(null)"),
                  static_cast<long>(errorCode_));
}
