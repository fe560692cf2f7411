/*
 * Prints the progress and outcome of one device's request. A sender hands over each operation;
 * progress goes out as two counts, and the finish prints either the error, through the base class,
 * or the subclass's success text.
 */
#include "platform/lessonarykit/cli/LSKDeviceCommand.h"

#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/cli/LSKToolLog.h"

// Known by name, so that a sender can refuse device commands by class.
PF_REGISTER_ABSTRACT_CLASS(LSKDeviceCommand, LSKToolCommand);
PF_REGISTER_ABSTRACT_CLASS(LSKToolCommand, PFObject);

std::string LSKDeviceCommand::deviceNameForOperation(const KXTRemoteTaskOperation& operation) const {
  if (deviceNamer_) {
    auto name = deviceNamer_(operation);
    if (!name.empty()) return name;
  }
  return "device";
}

void LSKDeviceCommand::remoteTaskDidProgress(const std::shared_ptr<KXTRemoteTaskOperation>& operation) {
  if (!operation) return;
  LSKToolLog("%lld/%lld", static_cast<long long>(operation->completedUnitCount()),
         static_cast<long long>(operation->totalUnitCount()));
}

void LSKDeviceCommand::remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) {
  if (!operation) return;
  // The base class reports the error and sets exit status 1, and the return keeps the success text
  // from following it.
  if (operation->error()) return LSKToolCommand::remoteTaskDidFinish(operation);
  const auto text = successText();
  if (!text.empty()) LSKToolLog("%@", text);
}
