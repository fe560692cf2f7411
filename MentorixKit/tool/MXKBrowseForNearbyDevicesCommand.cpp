/*
 * Registers the command and sends a browse request without reading its arguments. A cancelled
 * operation ends quietly, while other outcomes, a null operation included, go to the base class.
 */
#include "MentorixKit/tool/MXKBrowseForNearbyDevicesCommand.h"

#include "MentorixKit/protocol/MXKClassSessionRequests.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"

LSK_REGISTER_TOOL_COMMAND(MXKBrowseForNearbyDevicesCommand);

std::shared_ptr<KXTTaskRequest> MXKBrowseForNearbyDevicesCommand::requestWithArguments(const LSKToolArgumentList&) {
  return std::make_shared<MXKBrowseForNearbyDevicesRequest>();
}

void MXKBrowseForNearbyDevicesCommand::remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) {
  // Interrupting the tool is how browsing stops: not a failure.
  if (operation && operation->isCanceled()) return;
  LSKToolCommand::remoteTaskDidFinish(operation);
}
