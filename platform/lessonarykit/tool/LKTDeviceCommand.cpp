/*
 * Shared behaviour of the device commands: naming the device and printing a remote task's progress
 * and end.
 */
#include "platform/lessonarykit/tool/LKTDeviceCommand.h"

#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/tool/LSKToolLog.h"

// Known by name, so that a sender can refuse device commands by class.
PF_REGISTER_ABSTRACT_CLASS(LKTDeviceCommand, LSKToolCommand);
PF_REGISTER_ABSTRACT_CLASS(LSKToolCommand, PFObject);

std::string LKTDeviceCommand::deviceNameForOperation(const KXTRemoteTaskOperation& operation) const {
  // The namer is optional, and an empty name from it falls back to "device" as well.
  if (deviceNamer_) {
    auto name = deviceNamer_(operation);
    if (!name.empty()) return name;
  }
  return "device";
}

void LKTDeviceCommand::remoteTaskDidProgress(const std::shared_ptr<KXTRemoteTaskOperation>& operation) {
  if (!operation) return;
  LKTLog("%lld/%lld", static_cast<long long>(operation->completedUnitCount()),
         static_cast<long long>(operation->totalUnitCount()));
}

void LKTDeviceCommand::remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) {
  if (!operation) return;
  // Failures are left to the base class, so the success text is printed only for a task without an
  // error.
  if (operation->error()) return LSKToolCommand::remoteTaskDidFinish(operation);
  const auto text = successText();
  if (!text.empty()) LKTLog("%@", text);
}
