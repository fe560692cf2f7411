/*
 * Turns a bare "unlock" into its request; a word after it is refused with a reason instead of
 * being ignored.
 */
#include "platform/lessonarykit/cli/LSKUnlockCommand.h"

#include "platform/lessonarykit/requests/LSKUnlockRequest.h"

LSK_REGISTER_DEVICE_TOOL_COMMAND(LSKUnlockCommand, LSKDeviceCommand);

std::shared_ptr<KXTTaskRequest> LSKUnlockCommand::requestWithArguments(const LSKToolArgumentList& arguments) {
  if (!arguments.empty()) return refuseArguments("unlock takes no arguments");
  return std::make_shared<LSKUnlockRequest>();
}
