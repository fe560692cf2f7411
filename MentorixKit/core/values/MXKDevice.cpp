/*
 * Adds the two class-session fields to the base device wherever its state is moved: decoding,
 * encoding, copying, updating and comparing. Each of these lets LSKDevice handle the reported
 * properties first and then deals with `authorizing` and `transportType` by hand. A new field
 * therefore has to be added in each of these places, and to the property names.
 */
#include "MentorixKit/core/values/MXKDevice.h"

#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFFormat.h"
#include "platform/lessonarykit/LSKError.h"

PF_REGISTER_CLASS(MXKDevice, LSKDevice);

namespace {
constexpr const char* kAuthorizingKey = "authorizing";
constexpr const char* kTransportTypeKey = "transportType";

void failDecode(PFCoder& coder, const char* key) { coder.failWithError(LSKInvalidParameterError(key)); }
}  // namespace

MXKDevice::MXKDevice(PFCoder& coder) : LSKDevice(coder) {
  // The base has already read its own keys; once that has failed, nothing more is decoded.
  if (coder.error()) return;
  if (coder.containsValueForKey(kAuthorizingKey)) {
    PFValue value = coder.decodeNumberForKey(kAuthorizingKey);
    if (coder.error()) return;
    // An explicit null counts as absent and leaves NO. A plain number such as 1 is refused.
    if (!value.isNull() && !value.isBool()) {
      failDecode(coder, kAuthorizingKey);
      return;
    }
    authorizing_ = value.boolValue().value_or(false);
  }
  if (coder.containsValueForKey(kTransportTypeKey)) {
    PFValue value = coder.decodeNumberForKey(kTransportTypeKey);
    if (coder.error()) return;
    if (value.isNull()) return;
    // A boolean is turned into no value, so it fails below and is not taken for transport 0 or 1.
    // Of the integers only 0 to 2 pass; 3 fails the decode.
    auto transport = value.isBool() ? std::nullopt : value.integerValue();
    if (!transport || *transport < MXKDeviceTransportTypeNone || *transport > MXKDeviceTransportTypeRelay) {
      failDecode(coder, kTransportTypeKey);
      return;
    }
    transportType_ = *transport;
  }
}

void MXKDevice::encodeWithCoder(PFCoder& coder) const {
  LSKDevice::encodeWithCoder(coder);
  coder.encodeValue(PFValue(authorizing_), kAuthorizingKey);
  coder.encodeValue(PFValue(transportType_), kTransportTypeKey);
}

std::vector<std::string> MXKDevice::allPropertyNamesForExactClass(const std::string& className) {
  if (className == "LSKDevice") return LSKDevice::allPropertyKeys();
  if (className == "MXKDevice") return {kAuthorizingKey, kTransportTypeKey};
  return {};
}

std::vector<std::string> MXKDevice::allPropertyNamesForClass(const std::string& className) {
  std::vector<std::string> names;
  for (const std::string& name : PFClassRegistry::shared().classChain(className)) {
    // The root declares no device properties, so the walk stops there. Other classes in the chain
    // that are not known above add no names.
    if (name == "PFObject") break;
    auto own = allPropertyNamesForExactClass(name);
    names.insert(names.end(), own.begin(), own.end());
  }
  return names;
}

// With a plain LSKDevice as source, the destination keeps its session fields: a device on
// transport 2 is still on 2 after taking over a new report.
void MXKDevice::copyPropertiesFromSource(const LSKDevice& source, MXKDevice& destination) {
  if (&source == &destination) return;
  // The report's properties: every device declares them. A property the
  // source does not hold is cleared, as reading an absent value gives nothing.
  destination.copyPropertiesFrom(source);
  // The class-session fields only where the source's class has them.
  if (auto* device = dynamic_cast<const MXKDevice*>(&source)) {
    destination.authorizing_ = device->authorizing_;
    destination.transportType_ = device->transportType_;
  }
}

void MXKDevice::updateWithDevice(const LSKDevice& source) { copyPropertiesFromSource(source, *this); }

std::shared_ptr<LSKDevice> MXKDevice::copy() const {
  auto device = std::make_shared<MXKDevice>();
  // This call is given the base part only, so the two session fields are copied separately.
  device->copyPropertiesFrom(*this);
  device->authorizing_ = authorizing_;
  device->transportType_ = transportType_;
  return device;
}

bool MXKDevice::isEqual(const PFObject& other) const {
  // Must stay ahead of the static_cast, which is valid only once the base comparison has ruled out
  // objects that are not an MXKDevice.
  if (!LSKDevice::isEqual(other)) return false;
  const auto& device = static_cast<const MXKDevice&>(other);
  return device.authorizing_ == authorizing_ && device.transportType_ == transportType_;
}
