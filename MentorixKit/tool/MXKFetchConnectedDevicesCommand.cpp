/*
 * Asks the daemon for the connected devices and prints one identifier a line, or a message on the
 * error output when there is no device to list.
 */
#include "MentorixKit/tool/MXKFetchConnectedDevicesCommand.h"

#include "MentorixKit/protocol/MXKClassSessionRequests.h"
#include "platform/lessonarykit/values/LSKDevice.h"
#include "platform/lessonarykit/cli/LSKToolLog.h"
#include "platform/lessonarykit/cli/LSKToolOutput.h"

LSK_REGISTER_TOOL_COMMAND(MXKFetchConnectedDevicesCommand);

std::shared_ptr<KXTTaskRequest> MXKFetchConnectedDevicesCommand::requestWithArguments(const LSKToolArgumentList&) {
  // No device identifiers: every connected device.
  return std::make_shared<MXKFetchDevicesRequest>();
}

void MXKFetchConnectedDevicesCommand::remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) {
  auto result = resultObjectOfClass<MXKFetchDevicesResultObject>(operation);
  // A reply without a device list prints nothing at all, unlike an empty list, which reaches
  // printDevices and gives the message there.
  if (!result || !result->connectedDevices()) return;
  printDevices({result->connectedDevices()->begin(), result->connectedDevices()->end()});
}

void MXKFetchConnectedDevicesCommand::printDevices(const std::vector<std::shared_ptr<LSKDevice>>& devices) {
  // Set only by a non-null device, so a list holding nothing but null entries also counts as
  // having no devices.
  bool any = false;
  for (const auto& device : devices)
    if (device) {
      LSKToolLog("%@", device->identifier().value_or(LSKToolAbsentValueText));
      any = true;
    }
  // On the error output, so that the list piped into "instruct -" stays a
  // list of devices.
  if (!any) LSKToolLogError("No devices are connected.");
}
