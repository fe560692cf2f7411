#pragma once
// What the state dump shows of one device connection: the device, the name
// of the connection's state, the device's lock state as last reported
// ("Locked", "Locked in app", "Lock screen", "Unlocked"; none before the
// device reported one) and the last interruption's domain and code.
// Secure-coded ("deviceIdentifier", "name", "lockState", "errorDomain" as
// strings, "errorCode" as a number) and as a dictionary ("DeviceIdentifier",
// "ConnectionState", "LockState", "ErrorDomain" and, only with a domain,
// "ErrorCode").

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFValue.h"

class MXKDeviceConnectionManagerState : public PFObject {
 public:
  MXKDeviceConnectionManagerState() = default;
  // A string key holding anything else fails the decode.
  explicit MXKDeviceConnectionManagerState(PFCoder& coder);

  const std::optional<std::string>& deviceIdentifier() const { return deviceIdentifier_; }
  void setDeviceIdentifier(std::optional<std::string> value) { deviceIdentifier_ = std::move(value); }
  const std::optional<std::string>& name() const { return name_; }
  void setName(std::optional<std::string> value) { name_ = std::move(value); }
  const std::optional<std::string>& lockState() const { return lockState_; }
  void setLockState(std::optional<std::string> value) { lockState_ = std::move(value); }
  const std::optional<std::string>& errorDomain() const { return errorDomain_; }
  void setErrorDomain(std::optional<std::string> value) { errorDomain_ = std::move(value); }
  std::int64_t errorCode() const { return errorCode_; }
  void setErrorCode(std::int64_t value) { errorCode_ = value; }

  PFValue::Dictionary dictionaryRepresentation() const;
  // Entries of the wrong kind are left out; a missing "ErrorCode" reads as 0.
  static std::shared_ptr<MXKDeviceConnectionManagerState> instanceFromDictionary(const PFValue::Dictionary& dictionary);

  bool supportsSecureCoding() const override { return true; }
  void encodeWithCoder(PFCoder& coder) const override;
  bool isEqual(const PFObject& other) const override;
  std::string description() const override;

 private:
  std::optional<std::string> deviceIdentifier_;
  std::optional<std::string> name_;
  std::optional<std::string> lockState_;
  std::optional<std::string> errorDomain_;
  std::int64_t errorCode_ = 0;
};

using MXKDeviceConnectionManagerStateRef = std::shared_ptr<MXKDeviceConnectionManagerState>;
