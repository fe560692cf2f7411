#pragma once
// Base of the device-side commands: commands whose one request a sender (the
// teacher's instruct command) carries to each of several student devices,
// and whose finish prints one device's outcome, once per device. They are
// registered with LSK_REGISTER_DEVICE_TOOL_COMMAND, found by the tool host's
// delegate by name, and never run on their own.
//
// The operations they are handed are the sender's (its own request wraps the
// device's); the sender names the device of each through setDeviceNamer.

#include <functional>
#include <memory>
#include <string>

#include "platform/lessonarykit/cli/LSKToolCommand.h"

class KXTRemoteTaskOperation;

class LSKDeviceCommand : public LSKToolCommand {
 public:
  using DeviceNamer = std::function<std::string(const KXTRemoteTaskOperation&)>;

  void setDeviceNamer(DeviceNamer namer) { deviceNamer_ = std::move(namer); }
  // The sender's name for the operation's device; "device" without a namer.
  std::string deviceNameForOperation(const KXTRemoteTaskOperation& operation) const;

  // "<completed>/<total>" of the device's progress.
  void remoteTaskDidProgress(const std::shared_ptr<KXTRemoteTaskOperation>& operation) override;
  // The error, or successText() when it has one.
  void remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) override;

 protected:
  // What a device that carried the request out reports; nothing printed when empty.
  virtual std::string successText() const { return {}; }

 private:
  DeviceNamer deviceNamer_;
};
