/*
 * Takes exactly one non-empty argument as the bundle identifier and builds the request to open
 * that app.
 */
#include "platform/lessonarykit/cli/LSKOpenAppCommand.h"

#include "platform/lessonarykit/requests/LSKOpenAppRequest.h"

LSK_REGISTER_DEVICE_TOOL_COMMAND(LSKOpenAppCommand, LSKDeviceCommand);

std::shared_ptr<KXTTaskRequest> LSKOpenAppCommand::requestWithArguments(const LSKToolArgumentList& arguments) {
  if (arguments.empty() || arguments.front().empty()) return refuseArguments("missing the app's bundle identifier");
  if (arguments.size() > 1) return refuseArguments("too many arguments");
  // Kept for successText, which is called later, when a device has finished.
  bundleIdentifier_ = arguments.front();
  auto request = std::make_shared<LSKOpenAppRequest>();
  request->setBundleIdentifier(bundleIdentifier_);
  return request;
}
