#pragma once
// A student device as the teacher side knows it: the device's own report
// (LSKDevice) plus two facts of the class session that no device reports,
// whether its student is still authorizing over the relay and over which
// transport it is connected. Neither is a property key of the report, so a
// device can never set them; they travel to the apps in this class's archive.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/lessonarykit/values/LSKDevice.h"

// How a device is connected.
enum MXKDeviceTransportType : std::int64_t {
  MXKDeviceTransportTypeNone = 0,
  MXKDeviceTransportTypeLocalNetwork = 1,
  MXKDeviceTransportTypeRelay = 2,
};

class MXKDevice : public LSKDevice {
 public:
  MXKDevice() = default;
  explicit MXKDevice(std::string identifier) : LSKDevice(std::move(identifier)) {}
  // The base's keys, then "authorizing" (boolean) and "transportType" (0 to
  // 2); either may be missing (NO, 0). A value of another kind fails the decode.
  explicit MXKDevice(PFCoder& coder);

  // YES only for the stand-in device of a student authorizing over the relay.
  bool isAuthorizing() const { return authorizing_; }
  void setAuthorizing(bool authorizing) { authorizing_ = authorizing; }
  std::int64_t transportType() const { return transportType_; }
  void setTransportType(std::int64_t transportType) { transportType_ = transportType; }

  // Takes over every property that the source's class chain declares: the
  // reported properties of any device, and the two class-session fields only
  // from another MXKDevice. Properties the source lacks are cleared here.
  void updateWithDevice(const LSKDevice& source);
  static void copyPropertiesFromSource(const LSKDevice& source, MXKDevice& destination);
  // The property names a class declares itself ("LSKDevice": the report's
  // keys, "MXKDevice": "authorizing" and "transportType"; none for others)...
  static std::vector<std::string> allPropertyNamesForExactClass(const std::string& className);
  // ...and those of its whole chain below the root, the class's own first.
  static std::vector<std::string> allPropertyNamesForClass(const std::string& className);

  std::shared_ptr<LSKDevice> copy() const override;

  bool isEqual(const PFObject& other) const override;
  void encodeWithCoder(PFCoder& coder) const override;

 private:
  bool authorizing_ = false;
  std::int64_t transportType_ = MXKDeviceTransportTypeNone;
};

using MXKDeviceRef = std::shared_ptr<MXKDevice>;
