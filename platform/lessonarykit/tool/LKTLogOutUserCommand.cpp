/*
 * Registers a command that makes a log-out request, and refuses any argument before a request is
 * built.
 */
#include "platform/lessonarykit/tool/LKTLogOutUserCommand.h"

#include "platform/lessonarykit/LSKLogOutUserRequest.h"

LSK_REGISTER_DEVICE_TOOL_COMMAND(LKTLogOutUserCommand, LKTDeviceCommand);

std::shared_ptr<KXTTaskRequest> LKTLogOutUserCommand::requestWithArguments(const LSKToolArgumentList& arguments) {
  if (!arguments.empty()) return refuseArguments("logOut takes no arguments");
  return std::make_shared<LSKLogOutUserRequest>();
}
