#pragma once
// A student device as it reports itself: identity and user, names, lock,
// login, screen and charging states, battery, casting routes, displays, open
// and installed apps, images and certificates.
//
// Every reported field is a property under a key of allPropertyKeys(), and
// one table gives each key its kind of value. Whatever comes from a peer
// (setValueForPropertyKey, a fetch result, an archive) is checked against
// that table: an unknown key or a value of the wrong kind is refused with an
// error naming the key, and nothing else is changed. Fields a subclass keeps
// for itself (how the device is connected, say) are not in the table, so a
// peer can never set them.
//
// A missing property reads as nothing, NO or 0 (the battery level as -1,
// unknown); setting null clears it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/PFError.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFValue.h"

// Property keys (the names of the fields).
inline constexpr const char* LSKDeviceIdentifierKey = "identifier";
inline constexpr const char* LSKDeviceUserIdentifierKey = "userIdentifier";
inline constexpr const char* LSKDeviceNameKey = "name";
inline constexpr const char* LSKDeviceUserDisplayNameKey = "userDisplayName";
inline constexpr const char* LSKDeviceUserGivenNameKey = "userGivenName";
inline constexpr const char* LSKDeviceUserFamilyNameKey = "userFamilyName";
inline constexpr const char* LSKDeviceUserPhoneticGivenNameKey = "userPhoneticGivenName";
inline constexpr const char* LSKDeviceUserPhoneticFamilyNameKey = "userPhoneticFamilyName";
inline constexpr const char* LSKDeviceLockStateKey = "lockState";
inline constexpr const char* LSKDeviceLoginStateKey = "loginState";
inline constexpr const char* LSKDeviceScreenStateKey = "screenState";
inline constexpr const char* LSKDeviceChargingStateKey = "chargingState";
inline constexpr const char* LSKDeviceBatteryLevelKey = "batteryLevel";
inline constexpr const char* LSKDevicePasscodeEnabledKey = "passcodeEnabled";
inline constexpr const char* LSKDeviceManagementLockPasscodeKey = "managementLockPasscode";
inline constexpr const char* LSKDeviceScreenSaverActiveKey = "screenSaverActive";
inline constexpr const char* LSKDeviceAppLockedKey = "appLocked";
inline constexpr const char* LSKDeviceActiveBeamcastRouteKey = "activeBeamcastRoute";
inline constexpr const char* LSKDeviceAvailableBeamcastRoutesKey = "availableBeamcastRoutes";
inline constexpr const char* LSKDeviceDeviceOrientationKey = "deviceOrientation";
inline constexpr const char* LSKDeviceInterfaceOrientationKey = "interfaceOrientation";
inline constexpr const char* LSKDeviceDisplaysKey = "displays";
inline constexpr const char* LSKDevicePlatformKey = "platform";
inline constexpr const char* LSKDeviceSystemVersionKey = "systemVersion";
inline constexpr const char* LSKDeviceAllOpenApplicationsKey = "allOpenApplications";
inline constexpr const char* LSKDevicePrimaryOpenApplicationKey = "primaryOpenApplication";
inline constexpr const char* LSKDeviceSecondaryOpenApplicationKey = "secondaryOpenApplication";
inline constexpr const char* LSKDeviceInstalledApplicationInfoKey = "installedApplicationInfo";
inline constexpr const char* LSKDeviceInstalledApplicationsKey = "installedApplications";
inline constexpr const char* LSKDeviceCurrentLocaleIdentifierKey = "currentLocaleIdentifier";
inline constexpr const char* LSKDeviceMutedKey = "muted";
inline constexpr const char* LSKDeviceRequestingUnenrollKey = "requestingUnenroll";
inline constexpr const char* LSKDeviceEphemeralMultiUserKey = "ephemeralMultiUser";
inline constexpr const char* LSKDeviceStudentImageIdentifierKey = "studentImageIdentifier";
inline constexpr const char* LSKDeviceMentorixImageIdentifierKey = "mentorixImageIdentifier";
inline constexpr const char* LSKDeviceTrustedAnchorCertificateFingerprintsKey = "trustedAnchorCertificateFingerprints";
inline constexpr const char* LSKDeviceStagedAdHocIdentityCertificateFingerprintKey =
    "stagedAdHocIdentityCertificateFingerprint";
inline constexpr const char* LSKDeviceTrustedExchangeIdentifierKey = "trustedExchangeIdentifier";

class LSKDevice : public PFObject {
 public:
  // The kind of value a property holds.
  enum class PropertyKind { String, Boolean, Integer, Real, Dictionary, StringArray, DictionaryArray };

  LSKDevice() = default;
  explicit LSKDevice(std::string identifier);
  // Fails the decode (error on the coder) for a property of the wrong kind.
  explicit LSKDevice(PFCoder& coder);

  // Every property key, in the table's order.
  static const std::vector<std::string>& allPropertyKeys();
  // The kind of a key's value; nothing for a key that is not a property.
  static std::optional<PropertyKind> kindOfPropertyKey(std::string_view key);
  // Whether the key's value is a name the device gives (its own, its
  // user's): text a receiver cleans before it keeps or shows it.
  static bool isNamePropertyKey(std::string_view key);
  // Whether `value` may be stored under `key`: the key is a property and the
  // value (or null) is of its kind. Otherwise LSK error 2 naming the key.
  [[nodiscard]] static bool validateValueForPropertyKey(const PFValue& value, std::string_view key, PFErrorRef* error = nullptr);

  // The value under a property key; null when unset or not a property.
  PFValue valueForPropertyKey(std::string_view key) const;
  // Sets (null clears) one property after validateValueForPropertyKey; a
  // refused value changes nothing.
  [[nodiscard]] bool setValueForPropertyKey(const PFValue& value, std::string_view key, PFErrorRef* error = nullptr);
  // The properties that are set, by key.
  PFValue::Dictionary propertyValues() const;
  // The stored values under `keys`, in their order (none where a key is no
  // property or holds nothing): what a later holdsStoredValues compares, far
  // smaller to keep than a copy of the device.
  using StoredValues = std::vector<std::shared_ptr<const PFValue>>;
  StoredValues storedValuesOf(std::span<const char* const> keys) const;
  // True when, for each of `keys`, this device holds the very same stored
  // value as `values` (taken by storedValuesOf with the same keys) or
  // neither holds one: since this device was copied from that one, none of
  // these properties was set (or each was given an equal value that the
  // shared pool made one). Cheap whatever the values hold; false says
  // nothing about equality, and a key that is no property is never the same.
  bool holdsStoredValues(const StoredValues& values, std::span<const char* const> keys) const;

  // A new device of the same class with the same values.
  virtual std::shared_ptr<LSKDevice> copy() const;

  std::optional<std::string> identifier() const { return string(LSKDeviceIdentifierKey); }
  void setIdentifier(std::optional<std::string> v) { setString(LSKDeviceIdentifierKey, std::move(v)); }
  std::optional<std::string> userIdentifier() const { return string(LSKDeviceUserIdentifierKey); }
  void setUserIdentifier(std::optional<std::string> v) { setString(LSKDeviceUserIdentifierKey, std::move(v)); }
  std::optional<std::string> name() const { return string(LSKDeviceNameKey); }
  void setName(std::optional<std::string> v) { setString(LSKDeviceNameKey, std::move(v)); }
  std::optional<std::string> userDisplayName() const { return string(LSKDeviceUserDisplayNameKey); }
  void setUserDisplayName(std::optional<std::string> v) { setString(LSKDeviceUserDisplayNameKey, std::move(v)); }
  std::optional<std::string> userGivenName() const { return string(LSKDeviceUserGivenNameKey); }
  void setUserGivenName(std::optional<std::string> v) { setString(LSKDeviceUserGivenNameKey, std::move(v)); }
  std::optional<std::string> userFamilyName() const { return string(LSKDeviceUserFamilyNameKey); }
  void setUserFamilyName(std::optional<std::string> v) { setString(LSKDeviceUserFamilyNameKey, std::move(v)); }
  std::optional<std::string> userPhoneticGivenName() const { return string(LSKDeviceUserPhoneticGivenNameKey); }
  void setUserPhoneticGivenName(std::optional<std::string> v) {
    setString(LSKDeviceUserPhoneticGivenNameKey, std::move(v));
  }
  std::optional<std::string> userPhoneticFamilyName() const { return string(LSKDeviceUserPhoneticFamilyNameKey); }
  void setUserPhoneticFamilyName(std::optional<std::string> v) {
    setString(LSKDeviceUserPhoneticFamilyNameKey, std::move(v));
  }

  std::int64_t lockState() const { return integer(LSKDeviceLockStateKey); }
  void setLockState(std::int64_t v) { set(LSKDeviceLockStateKey, PFValue(v)); }
  std::int64_t loginState() const { return integer(LSKDeviceLoginStateKey); }
  void setLoginState(std::int64_t v) { set(LSKDeviceLoginStateKey, PFValue(v)); }
  std::int64_t screenState() const { return integer(LSKDeviceScreenStateKey); }
  void setScreenState(std::int64_t v) { set(LSKDeviceScreenStateKey, PFValue(v)); }
  std::int64_t chargingState() const { return integer(LSKDeviceChargingStateKey); }
  void setChargingState(std::int64_t v) { set(LSKDeviceChargingStateKey, PFValue(v)); }
  // 0.0 to 1.0; -1.0 when unknown.
  double batteryLevel() const;
  void setBatteryLevel(double v) { set(LSKDeviceBatteryLevelKey, PFValue(v)); }
  bool isPasscodeEnabled() const { return flag(LSKDevicePasscodeEnabledKey); }
  void setPasscodeEnabled(bool v) { set(LSKDevicePasscodeEnabledKey, PFValue(v)); }
  std::optional<std::string> managementLockPasscode() const { return string(LSKDeviceManagementLockPasscodeKey); }
  void setManagementLockPasscode(std::optional<std::string> v) {
    setString(LSKDeviceManagementLockPasscodeKey, std::move(v));
  }
  bool isScreenSaverActive() const { return flag(LSKDeviceScreenSaverActiveKey); }
  void setScreenSaverActive(bool v) { set(LSKDeviceScreenSaverActiveKey, PFValue(v)); }
  bool isAppLocked() const { return flag(LSKDeviceAppLockedKey); }
  void setAppLocked(bool v) { set(LSKDeviceAppLockedKey, PFValue(v)); }

  // Casting routes as dictionaries ("RouteUID", "RouteName", "RouteRequiresBeamcastPIN").
  std::optional<PFValue::Dictionary> activeBeamcastRoute() const { return dictionary(LSKDeviceActiveBeamcastRouteKey); }
  void setActiveBeamcastRoute(std::optional<PFValue::Dictionary> v);
  std::optional<PFValue::Array> availableBeamcastRoutes() const { return array(LSKDeviceAvailableBeamcastRoutesKey); }
  void setAvailableBeamcastRoutes(std::optional<PFValue::Array> v) {
    setArray(LSKDeviceAvailableBeamcastRoutesKey, std::move(v));
  }

  std::int64_t deviceOrientation() const { return integer(LSKDeviceDeviceOrientationKey); }
  void setDeviceOrientation(std::int64_t v) { set(LSKDeviceDeviceOrientationKey, PFValue(v)); }
  std::int64_t interfaceOrientation() const { return integer(LSKDeviceInterfaceOrientationKey); }
  void setInterfaceOrientation(std::int64_t v) { set(LSKDeviceInterfaceOrientationKey, PFValue(v)); }
  // Display dictionaries (LSKDeviceDisplay reads one).
  std::optional<PFValue::Array> displays() const { return array(LSKDeviceDisplaysKey); }
  void setDisplays(std::optional<PFValue::Array> v) { setArray(LSKDeviceDisplaysKey, std::move(v)); }

  // An LSKDevicePlatform value.
  std::int64_t platform() const { return integer(LSKDevicePlatformKey); }
  void setPlatform(std::int64_t v) { set(LSKDevicePlatformKey, PFValue(v)); }
  std::optional<std::string> systemVersion() const { return string(LSKDeviceSystemVersionKey); }
  void setSystemVersion(std::optional<std::string> v) { setString(LSKDeviceSystemVersionKey, std::move(v)); }

  // Bundle identifiers of the open apps, in the device's order.
  std::optional<std::vector<std::string>> allOpenApplications() const {
    return strings(LSKDeviceAllOpenApplicationsKey);
  }
  void setAllOpenApplications(std::optional<std::vector<std::string>> v) {
    setStrings(LSKDeviceAllOpenApplicationsKey, std::move(v));
  }
  std::optional<std::string> primaryOpenApplication() const { return string(LSKDevicePrimaryOpenApplicationKey); }
  void setPrimaryOpenApplication(std::optional<std::string> v) {
    setString(LSKDevicePrimaryOpenApplicationKey, std::move(v));
  }
  std::optional<std::string> secondaryOpenApplication() const { return string(LSKDeviceSecondaryOpenApplicationKey); }
  void setSecondaryOpenApplication(std::optional<std::string> v) {
    setString(LSKDeviceSecondaryOpenApplicationKey, std::move(v));
  }
  // Dictionary forms of LSKApplicationInfo, one per installed app.
  std::optional<PFValue::Array> installedApplicationInfo() const { return array(LSKDeviceInstalledApplicationInfoKey); }
  void setInstalledApplicationInfo(std::optional<PFValue::Array> v) {
    setArray(LSKDeviceInstalledApplicationInfoKey, std::move(v));
  }
  // Bundle identifiers of the installed apps.
  std::optional<std::vector<std::string>> installedApplications() const {
    return strings(LSKDeviceInstalledApplicationsKey);
  }
  void setInstalledApplications(std::optional<std::vector<std::string>> v) {
    setStrings(LSKDeviceInstalledApplicationsKey, std::move(v));
  }

  std::optional<std::string> currentLocaleIdentifier() const { return string(LSKDeviceCurrentLocaleIdentifierKey); }
  void setCurrentLocaleIdentifier(std::optional<std::string> v) {
    setString(LSKDeviceCurrentLocaleIdentifierKey, std::move(v));
  }
  bool isMuted() const { return flag(LSKDeviceMutedKey); }
  void setMuted(bool v) { set(LSKDeviceMutedKey, PFValue(v)); }
  bool isRequestingUnenroll() const { return flag(LSKDeviceRequestingUnenrollKey); }
  void setRequestingUnenroll(bool v) { set(LSKDeviceRequestingUnenrollKey, PFValue(v)); }
  bool isEphemeralMultiUser() const { return flag(LSKDeviceEphemeralMultiUserKey); }
  void setEphemeralMultiUser(bool v) { set(LSKDeviceEphemeralMultiUserKey, PFValue(v)); }

  std::optional<std::string> studentImageIdentifier() const { return string(LSKDeviceStudentImageIdentifierKey); }
  void setStudentImageIdentifier(std::optional<std::string> v) {
    setString(LSKDeviceStudentImageIdentifierKey, std::move(v));
  }
  std::optional<std::string> mentorixImageIdentifier() const { return string(LSKDeviceMentorixImageIdentifierKey); }
  void setMentorixImageIdentifier(std::optional<std::string> v) {
    setString(LSKDeviceMentorixImageIdentifierKey, std::move(v));
  }
  // Certificate fingerprints (lower-case hex SHA-256) the device trusts as anchors.
  std::optional<std::vector<std::string>> trustedAnchorCertificateFingerprints() const {
    return strings(LSKDeviceTrustedAnchorCertificateFingerprintsKey);
  }
  void setTrustedAnchorCertificateFingerprints(std::optional<std::vector<std::string>> v) {
    setStrings(LSKDeviceTrustedAnchorCertificateFingerprintsKey, std::move(v));
  }
  std::optional<std::string> stagedAdHocIdentityCertificateFingerprint() const {
    return string(LSKDeviceStagedAdHocIdentityCertificateFingerprintKey);
  }
  void setStagedAdHocIdentityCertificateFingerprint(std::optional<std::string> v) {
    setString(LSKDeviceStagedAdHocIdentityCertificateFingerprintKey, std::move(v));
  }
  std::optional<std::string> trustedExchangeIdentifier() const { return string(LSKDeviceTrustedExchangeIdentifierKey); }
  void setTrustedExchangeIdentifier(std::optional<std::string> v) {
    setString(LSKDeviceTrustedExchangeIdentifierKey, std::move(v));
  }

  std::string description() const override;
  // Same class and the same properties.
  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  bool supportsSecureCoding() const override { return true; }
  void encodeWithCoder(PFCoder& coder) const override;

 protected:
  // For subclasses' copy(): takes over every property of `other`.
  // The values themselves are shared: a copy made to change a few
  // properties costs a reference per property, however large the others.
  void copyPropertiesFrom(const LSKDevice& other) { values_ = other.values_; }

 private:
  // The stored value (a null for none), alive as long as the device is unchanged.
  const PFValue& stored(std::string_view key) const;
  std::optional<std::string> string(const char* key) const;
  bool flag(const char* key) const;
  std::int64_t integer(const char* key) const;
  std::optional<PFValue::Dictionary> dictionary(const char* key) const;
  std::optional<PFValue::Array> array(const char* key) const;
  std::optional<std::vector<std::string>> strings(const char* key) const;
  void set(const char* key, PFValue value);
  void setString(const char* key, std::optional<std::string> value);
  void setArray(const char* key, std::optional<PFValue::Array> value);
  void setStrings(const char* key, std::optional<std::vector<std::string>> value);

  // One slot per property of the table, in its order; empty when unset.
  // Values are never changed in place, only replaced.
  static constexpr std::size_t kPropertyCount = 38;
  std::array<std::shared_ptr<const PFValue>, kPropertyCount> values_;
};

using LSKDeviceRef = std::shared_ptr<LSKDevice>;
