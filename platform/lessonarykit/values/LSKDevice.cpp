/*
 * Stores what a device reports in one array of shared values, with a slot for each row of a
 * constant table that pairs a property key with its kind. Accessors find the slot by key, and an
 * empty slot means the property is absent. setValueForPropertyKey checks the kind before it
 * touches a slot, and both decoding and the set helpers go through it. Archives carry keys, not
 * slot numbers, so the table's order is not part of the archived form.
 */
#include "platform/lessonarykit/values/LSKDevice.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFFormat.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/values/LSKSharedPropertyValues.h"

PF_REGISTER_CLASS(LSKDevice, PFObject);

namespace {

using Kind = LSKDevice::PropertyKind;

// One row of the property table. The row's position is also its slot in values_, so a new row
// needs kPropertyCount raised with it.
struct Property {
  // A view, so that finding a key compares lengths first and never measures
  // the table's texts again.
  std::string_view key;
  Kind kind;
  // A name the device gives (its own, its user's).
  bool isName = false;
};

// The one table of what a device reports: every key and its kind.
constexpr Property kProperties[] = {
    {LSKDeviceIdentifierKey, Kind::String},
    {LSKDeviceUserIdentifierKey, Kind::String},
    {LSKDeviceNameKey, Kind::String, true},
    {LSKDeviceUserDisplayNameKey, Kind::String, true},
    {LSKDeviceUserGivenNameKey, Kind::String, true},
    {LSKDeviceUserFamilyNameKey, Kind::String, true},
    {LSKDeviceUserPhoneticGivenNameKey, Kind::String, true},
    {LSKDeviceUserPhoneticFamilyNameKey, Kind::String, true},
    {LSKDeviceLockStateKey, Kind::Integer},
    {LSKDeviceLoginStateKey, Kind::Integer},
    {LSKDeviceScreenStateKey, Kind::Integer},
    {LSKDeviceChargingStateKey, Kind::Integer},
    {LSKDeviceBatteryLevelKey, Kind::Real},
    {LSKDevicePasscodeEnabledKey, Kind::Boolean},
    {LSKDeviceManagementLockPasscodeKey, Kind::String},
    {LSKDeviceScreenSaverActiveKey, Kind::Boolean},
    {LSKDeviceAppLockedKey, Kind::Boolean},
    {LSKDeviceActiveBeamcastRouteKey, Kind::Dictionary},
    {LSKDeviceAvailableBeamcastRoutesKey, Kind::DictionaryArray},
    {LSKDeviceDeviceOrientationKey, Kind::Integer},
    {LSKDeviceInterfaceOrientationKey, Kind::Integer},
    {LSKDeviceDisplaysKey, Kind::DictionaryArray},
    {LSKDevicePlatformKey, Kind::Integer},
    {LSKDeviceSystemVersionKey, Kind::String},
    {LSKDeviceAllOpenApplicationsKey, Kind::StringArray},
    {LSKDevicePrimaryOpenApplicationKey, Kind::String},
    {LSKDeviceSecondaryOpenApplicationKey, Kind::String},
    {LSKDeviceInstalledApplicationInfoKey, Kind::DictionaryArray},
    {LSKDeviceInstalledApplicationsKey, Kind::StringArray},
    {LSKDeviceCurrentLocaleIdentifierKey, Kind::String},
    {LSKDeviceMutedKey, Kind::Boolean},
    {LSKDeviceRequestingUnenrollKey, Kind::Boolean},
    {LSKDeviceEphemeralMultiUserKey, Kind::Boolean},
    {LSKDeviceStudentImageIdentifierKey, Kind::String},
    {LSKDeviceMentorixImageIdentifierKey, Kind::String},
    {LSKDeviceTrustedAnchorCertificateFingerprintsKey, Kind::StringArray},
    {LSKDeviceStagedAdHocIdentityCertificateFingerprintKey, Kind::String},
    {LSKDeviceTrustedExchangeIdentifierKey, Kind::String},
};

// The slot of a property key, or nothing for a key that is not one.
std::optional<std::size_t> indexOfPropertyKey(std::string_view key) {
  // A linear scan is enough for a table this small, and it needs no second index to keep in step
  // with the rows.
  for (std::size_t index = 0; index < std::size(kProperties); ++index)
    if (key == kProperties[index].key) return index;
  return std::nullopt;
}

// The slots in the order of their keys: a device is written, read back and
// listed by key, as a dictionary of its properties would be.
const std::array<std::size_t, std::size(kProperties)>& slotsByKey() {
  // Sorted once, on first use, and shared by later calls; the table is constant, so the order
  // cannot go stale.
  static const auto order = [] {
    std::array<std::size_t, std::size(kProperties)> slots{};
    for (std::size_t index = 0; index < slots.size(); ++index) slots[index] = index;
    // Sorts slot numbers, not rows, so the slots keep their meaning. Two rows with the keys "b"
    // and "a" would give the order 1, 0.
    std::sort(slots.begin(), slots.end(),
              [](std::size_t a, std::size_t b) { return std::string_view(kProperties[a].key) < kProperties[b].key; });
    return slots;
  }();
  return order;
}

// Nested dictionaries (routes, displays, app infos) hold plain values only.
bool isPlain(const PFValue& value) {
  // Walks containers recursively and refuses the whole value if one member at any depth is an
  // object or a non-finite real. Empty containers pass.
  switch (value.type()) {
    case PFValue::Type::Object:
      return false;
    case PFValue::Type::Array:
      return std::all_of(value.arrayValue()->begin(), value.arrayValue()->end(), isPlain);
    case PFValue::Type::Set:
      return std::all_of(value.setValue()->members.begin(), value.setValue()->members.end(), isPlain);
    case PFValue::Type::Dictionary:
      return std::all_of(value.dictionaryValue()->begin(), value.dictionaryValue()->end(),
                         [](const auto& entry) { return isPlain(entry.second); });
    case PFValue::Type::Real:
      // NaN would also break comparison, since it is unequal even to itself.
      return std::isfinite(*value.realValue());
    default:
      return true;
  }
}

// Takes the kind test as a member pointer so that string and dictionary arrays share one walk. A
// value that is not an array fails; an empty array passes.
bool allMembers(const PFValue& value, bool (PFValue::*test)() const) {
  const auto* array = value.arrayValue();
  return array &&
         std::all_of(array->begin(), array->end(), [&](const PFValue& v) { return (v.*test)() && isPlain(v); });
}

bool isOfKind(const PFValue& value, Kind kind) {
  switch (kind) {
    case Kind::String:
      return value.isString();
    case Kind::Boolean:
      return value.isBool();
    case Kind::Integer:
      return value.isInteger();
    case Kind::Real:
      // Integers are admitted too; setValueForPropertyKey turns them into reals before storing
      // them.
      return value.isNumber() && std::isfinite(*value.realValue());
    case Kind::Dictionary:
      return value.isDictionary() && isPlain(value);
    case Kind::StringArray:
      return allMembers(value, &PFValue::isString);
    case Kind::DictionaryArray:
      return allMembers(value, &PFValue::isDictionary);
  }
  return false;
}

// What the unarchiver admits for each kind; the kind check follows.
const PFAllowedClasses& classesForKind(Kind kind) {
  // Function statics, because the function returns references that must outlive the call.
  static const PFAllowedClasses strings{PFStringClassName};
  static const PFAllowedClasses numbers{PFNumberClassName};
  static const PFAllowedClasses stringArrays{PFArrayClassName, PFStringClassName};
  switch (kind) {
    case Kind::String:
      return strings;
    case Kind::Boolean:
    case Kind::Integer:
    case Kind::Real:
      // The three number kinds share one class here, so this step cannot tell them apart: 1.5
      // under an integer key is admitted by the unarchiver and refused afterwards by isOfKind.
      return numbers;
    case Kind::StringArray:
      return stringArrays;
    case Kind::Dictionary:
    case Kind::DictionaryArray:
      return PFPlainValueClasses();
  }
  return strings;
}

}  // namespace

// Goes through the setter, so the identifier lives in the property slots like the other values.
LSKDevice::LSKDevice(std::string identifier) { setIdentifier(std::move(identifier)); }

// Reads by known key, so entries under other keys are ignored. The first failure ends the loop
// with the error on the coder, and properties read before it stay set, so a caller has to check
// the coder before using the device.
LSKDevice::LSKDevice(PFCoder& coder) {
  for (const Property& property : kProperties) {
    if (!coder.containsValueForKey(property.key)) continue;
    PFValue value = coder.decodeValueOfClasses(classesForKind(property.kind), property.key);
    if (coder.error()) return;
    // An archived null is the same as an absent property.
    if (value.isNull()) continue;
    PFErrorRef error;
    // The allowed classes only limit what is decoded; this call checks the exact kind and the
    // nested contents.
    if (!setValueForPropertyKey(value, property.key, &error)) {
      coder.failWithError(error);
      return;
    }
  }
}

void LSKDevice::encodeWithCoder(PFCoder& coder) const {
  // Ties the table to the size of values_, since the slot numbers index both.
  static_assert(std::size(kProperties) == kPropertyCount, "a slot for every property");
  // Empty slots are not written; the decoding constructor meets them as missing keys and leaves
  // them empty.
  for (std::size_t slot : slotsByKey())
    if (values_[slot]) coder.encodeValue(*values_[slot], kProperties[slot].key);
}

PFValue::Dictionary LSKDevice::propertyValues() const {
  PFValue::Dictionary values;
  for (std::size_t slot = 0; slot < values_.size(); ++slot)
    if (values_[slot]) values.emplace(kProperties[slot].key, *values_[slot]);
  return values;
}

// Takes a snapshot of the stored handles in the order of `keys`, for a later holdsStoredValues
// with the same keys. An unset property and an unknown key both give a null entry.
LSKDevice::StoredValues LSKDevice::storedValuesOf(std::span<const char* const> keys) const {
  StoredValues values;
  values.reserve(keys.size());
  for (const char* key : keys) {
    const auto index = indexOfPropertyKey(key);
    values.push_back(index ? values_[*index] : nullptr);
  }
  return values;
}

// Tells whether the device still holds the very values of a snapshot. It compares handles, not
// contents, which is cheap for large arrays, but false does not prove that the contents differ.
bool LSKDevice::holdsStoredValues(const StoredValues& values, std::span<const char* const> keys) const {
  if (values.size() != keys.size()) return false;
  for (std::size_t position = 0; position < keys.size(); ++position) {
    const auto index = indexOfPropertyKey(keys[position]);
    // A property that was unset then and is unset now matches, null against null. An unknown key
    // never matches, although its snapshot entry is null.
    if (!index || values_[*index] != values[position]) return false;
  }
  return true;
}

// Lists the keys in table order, not in the sorted order used for archiving.
const std::vector<std::string>& LSKDevice::allPropertyKeys() {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> result;
    for (const Property& property : kProperties) result.emplace_back(property.key);
    return result;
  }();
  return keys;
}

bool LSKDevice::isNamePropertyKey(std::string_view key) {
  const auto index = indexOfPropertyKey(key);
  return index && kProperties[*index].isName;
}

std::optional<LSKDevice::PropertyKind> LSKDevice::kindOfPropertyKey(std::string_view key) {
  const auto index = indexOfPropertyKey(key);
  return index ? std::optional<PropertyKind>(kProperties[*index].kind) : std::nullopt;
}

namespace {
// The slot `value` may be stored in under `key`, or nothing (and the error).
std::optional<std::size_t> validatedSlot(const PFValue& value, std::string_view key, PFErrorRef* error) {
  const auto index = indexOfPropertyKey(key);
  // Null passes for every known key, because storing null is how a property is cleared.
  if (!index || (!value.isNull() && !isOfKind(value, kProperties[*index].kind))) {
    PFSetError(error, LSKInvalidParameterError(std::string(key)));
    return std::nullopt;
  }
  return index;
}
}  // namespace

bool LSKDevice::validateValueForPropertyKey(const PFValue& value, std::string_view key, PFErrorRef* error) {
  return validatedSlot(value, key, error).has_value();
}

// Returns a reference to the stored value, or to a shared null for an unset or unknown key, so
// readers need no copy. The reference must not be kept across a change to that property.
const PFValue& LSKDevice::stored(std::string_view key) const {
  static const PFValue null;
  const auto index = indexOfPropertyKey(key);
  return index && values_[*index] ? *values_[*index] : null;
}

PFValue LSKDevice::valueForPropertyKey(std::string_view key) const { return stored(key); }

bool LSKDevice::setValueForPropertyKey(const PFValue& value, std::string_view key, PFErrorRef* error) {
  // Validation comes first, so a refused value leaves the old one in place.
  const auto slot = validatedSlot(value, key, error);
  if (!slot) return false;
  const std::size_t index = *slot;
  if (value.isNull()) {
    values_[index].reset();
  } else if (kProperties[index].kind == Kind::Real) {
    // Level 1 is stored as 1.0, so it equals a level that was reported as a real.
    values_[index] = LSKSharedPropertyValue(PFValue(*value.realValue()));  // an integer level reads as a real
  } else {
    // A change puts a new handle in the slot and leaves the old value untouched, so snapshots that
    // share it keep what they had.
    values_[index] = LSKSharedPropertyValue(value);
  }
  return true;
}

std::shared_ptr<LSKDevice> LSKDevice::copy() const {
  auto device = std::make_shared<LSKDevice>();
  device->copyPropertiesFrom(*this);
  return device;
}

double LSKDevice::batteryLevel() const {
  // An unset level reads as -1, which keeps it apart from an empty battery at 0.
  return valueForPropertyKey(LSKDeviceBatteryLevelKey).realValue().value_or(-1.0);
}

void LSKDevice::setActiveBeamcastRoute(std::optional<PFValue::Dictionary> v) {
  set(LSKDeviceActiveBeamcastRouteKey, v ? PFValue(std::move(*v)) : PFValue());
}

std::optional<std::string> LSKDevice::string(const char* key) const {
  // Reads through stored() because the pointer leads into the value; the temporary copy from
  // valueForPropertyKey would be gone before the next line.
  auto* s = stored(key).stringValue();
  return s ? std::optional<std::string>(*s) : std::nullopt;
}

// Unset reads as false here and as 0 in integer(); a caller who must tell absent from false or
// zero has to ask valueForPropertyKey.
bool LSKDevice::flag(const char* key) const { return valueForPropertyKey(key).boolValue().value_or(false); }

std::int64_t LSKDevice::integer(const char* key) const { return valueForPropertyKey(key).integerValue().value_or(0); }

std::optional<PFValue::Dictionary> LSKDevice::dictionary(const char* key) const {
  auto* d = stored(key).dictionaryValue();
  return d ? std::optional<PFValue::Dictionary>(*d) : std::nullopt;
}

std::optional<PFValue::Array> LSKDevice::array(const char* key) const {
  auto* a = stored(key).arrayValue();
  return a ? std::optional<PFValue::Array>(*a) : std::nullopt;
}

std::optional<std::vector<std::string>> LSKDevice::strings(const char* key) const {
  auto* a = stored(key).arrayValue();
  // An unset property gives nothing, while a stored empty array gives an empty list.
  if (!a) return std::nullopt;
  std::vector<std::string> result;
  for (const PFValue& item : *a)
    if (auto* s = item.stringValue()) result.push_back(*s);
  return result;
}

void LSKDevice::set(const char* key, PFValue value) {
  // The typed setters only pass values of the key's own kind (a non-finite
  // real is refused like a peer's and leaves the field as it was).
  (void)setValueForPropertyKey(value, key, nullptr);
}

void LSKDevice::setString(const char* key, std::optional<std::string> value) {
  set(key, value ? PFValue(std::move(*value)) : PFValue());
}

void LSKDevice::setArray(const char* key, std::optional<PFValue::Array> value) {
  set(key, value ? PFValue(std::move(*value)) : PFValue());
}

void LSKDevice::setStrings(const char* key, std::optional<std::vector<std::string>> value) {
  // Nothing clears the property; an empty vector is stored as an empty array, and strings() keeps
  // the two apart.
  if (!value) return set(key, PFValue());
  PFValue::Array array(value->begin(), value->end());
  set(key, PFValue(std::move(array)));
}

bool LSKDevice::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  auto* o = dynamic_cast<const LSKDevice*>(&other);
  // The class names must match as well, so that a device and an instance of a subclass are unequal
  // whichever side is asked.
  if (!o || o->className() != className()) return false;
  for (std::size_t slot = 0; slot < values_.size(); ++slot) {
    const auto& mine = values_[slot];
    const auto& theirs = o->values_[slot];
    // Equal handles, or two empty slots, settle the slot without comparing contents, which is
    // quick for copies that share their values.
    if (mine == theirs) continue;
    if (!mine || !theirs || *mine != *theirs) return false;
  }
  return true;
}

// Only the identifier counts, so equal devices hash alike and a change of battery level or name
// does not move the hash. Changing the identifier does, so that must not happen while the device
// is a key in a hashed container.
std::size_t LSKDevice::hash() const {
  auto id = identifier();
  return id ? std::hash<std::string>()(*id) : 0;
}

std::string LSKDevice::description() const {
  // Prints the object's address, so two equal devices can be told apart in a log.
  return PFFormat("<%@: %p { identifier = %@, name = %@, userIdentifier = %@ }>", className(),
                  static_cast<const void*>(this), identifier().value_or("(none)"), name().value_or("(none)"),
                  userIdentifier().value_or("(none)"));
}
