/*
 * Registers a device command that answers every argument list with a refusal, whatever it holds.
 */
#include "platform/lessonarykit/tool/LKTCreateRootCommand.h"

LSK_REGISTER_DEVICE_TOOL_COMMAND(LKTCreateRootCommand, LKTDeviceCommand);

std::shared_ptr<KXTTaskRequest> LKTCreateRootCommand::requestWithArguments(const LSKToolArgumentList&) {
  return refuseArguments("Create root can only be run locally.");
}
