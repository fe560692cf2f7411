/*
 * Registers the command and passes any argument list, even an empty one, to refuseArguments, so no
 * request is built here.
 */
#include "platform/lessonarykit/cli/LSKCreateRootCommand.h"

LSK_REGISTER_DEVICE_TOOL_COMMAND(LSKCreateRootCommand, LSKDeviceCommand);

std::shared_ptr<KXTTaskRequest> LSKCreateRootCommand::requestWithArguments(const LSKToolArgumentList&) {
  return refuseArguments("Create root can only be run locally.");
}
