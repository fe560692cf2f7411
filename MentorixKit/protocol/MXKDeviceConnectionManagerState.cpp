#include "MentorixKit/protocol/MXKDeviceConnectionManagerState.h"

#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFFormat.h"

PF_REGISTER_CLASS(MXKDeviceConnectionManagerState, PFObject);

namespace {
constexpr const char* kDeviceIdentifierKey = "deviceIdentifier";
constexpr const char* kNameKey = "name";
constexpr const char* kErrorDomainKey = "errorDomain";
constexpr const char* kErrorCodeKey = "errorCode";

constexpr const char* kDictionaryDeviceIdentifierKey = "DeviceIdentifier";
constexpr const char* kDictionaryConnectionStateKey = "ConnectionState";
constexpr const char* kDictionaryErrorDomainKey = "ErrorDomain";
constexpr const char* kDictionaryErrorCodeKey = "ErrorCode";

std::optional<std::string> stringEntry(const PFValue::Dictionary& dictionary, const char* key) {
  auto it = dictionary.find(key);
  if (it == dictionary.end()) return std::nullopt;
  const std::string* text = it->second.stringValue();
  return text ? std::optional<std::string>(*text) : std::nullopt;
}
}  // namespace

MXKDeviceConnectionManagerState::MXKDeviceConnectionManagerState(PFCoder& coder)
    : deviceIdentifier_(coder.decodeStringForKey(kDeviceIdentifierKey)),
      name_(coder.decodeStringForKey(kNameKey)),
      errorDomain_(coder.decodeStringForKey(kErrorDomainKey)),
      errorCode_(coder.decodeNumberForKey(kErrorCodeKey).integerValue().value_or(0)) {}

void MXKDeviceConnectionManagerState::encodeWithCoder(PFCoder& coder) const {
  if (deviceIdentifier_) coder.encodeValue(PFValue(*deviceIdentifier_), kDeviceIdentifierKey);
  if (name_) coder.encodeValue(PFValue(*name_), kNameKey);
  if (errorDomain_) coder.encodeValue(PFValue(*errorDomain_), kErrorDomainKey);
  coder.encodeValue(PFValue(errorCode_), kErrorCodeKey);
}

PFValue::Dictionary MXKDeviceConnectionManagerState::dictionaryRepresentation() const {
  PFValue::Dictionary dictionary;
  if (deviceIdentifier_) dictionary[kDictionaryDeviceIdentifierKey] = PFValue(*deviceIdentifier_);
  if (name_) dictionary[kDictionaryConnectionStateKey] = PFValue(*name_);
  if (errorDomain_) {
    dictionary[kDictionaryErrorDomainKey] = PFValue(*errorDomain_);
    dictionary[kDictionaryErrorCodeKey] = PFValue(errorCode_);
  }
  return dictionary;
}

std::shared_ptr<MXKDeviceConnectionManagerState> MXKDeviceConnectionManagerState::instanceFromDictionary(
    const PFValue::Dictionary& dictionary) {
  auto state = std::make_shared<MXKDeviceConnectionManagerState>();
  state->deviceIdentifier_ = stringEntry(dictionary, kDictionaryDeviceIdentifierKey);
  state->name_ = stringEntry(dictionary, kDictionaryConnectionStateKey);
  state->errorDomain_ = stringEntry(dictionary, kDictionaryErrorDomainKey);
  if (auto it = dictionary.find(kDictionaryErrorCodeKey); it != dictionary.end()) {
    state->errorCode_ = it->second.integerValue().value_or(0);
  }
  return state;
}

bool MXKDeviceConnectionManagerState::isEqual(const PFObject& other) const {
  const auto* state = dynamic_cast<const MXKDeviceConnectionManagerState*>(&other);
  return state && state->className() == className() && state->deviceIdentifier_ == deviceIdentifier_ &&
         state->name_ == name_ && state->errorDomain_ == errorDomain_ && state->errorCode_ == errorCode_;
}

std::string MXKDeviceConnectionManagerState::description() const {
  return PFFormat("<%@: %p> (device: %@, state: %@, error: %@ %ld)", className(), static_cast<const void*>(this),
                  deviceIdentifier_.value_or("(null)"), name_.value_or("(null)"), errorDomain_.value_or("(null)"),
                  static_cast<long>(errorCode_));
}
