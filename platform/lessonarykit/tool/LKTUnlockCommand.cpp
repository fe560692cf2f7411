/*
 * Registers a command that makes an unlock request, and refuses any argument before a request is
 * built.
 */
#include "platform/lessonarykit/tool/LKTUnlockCommand.h"

#include "platform/lessonarykit/LSKUnlockRequest.h"

LSK_REGISTER_DEVICE_TOOL_COMMAND(LKTUnlockCommand, LKTDeviceCommand);

std::shared_ptr<KXTTaskRequest> LKTUnlockCommand::requestWithArguments(const LSKToolArgumentList& arguments) {
  if (!arguments.empty()) return refuseArguments("unlock takes no arguments");
  return std::make_shared<LSKUnlockRequest>();
}
