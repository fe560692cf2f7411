/*
 * Builds the log-out request, which is given no settings, and refuses the command when anything is
 * typed after its name.
 */
#include "platform/lessonarykit/cli/LSKLogOutUserCommand.h"

#include "platform/lessonarykit/requests/LSKLogOutUserRequest.h"

LSK_REGISTER_DEVICE_TOOL_COMMAND(LSKLogOutUserCommand, LSKDeviceCommand);

std::shared_ptr<KXTTaskRequest> LSKLogOutUserCommand::requestWithArguments(const LSKToolArgumentList& arguments) {
  if (!arguments.empty()) return refuseArguments("logOut takes no arguments");
  return std::make_shared<LSKLogOutUserRequest>();
}
