/*
 * Registers a command that makes a lock request labelled with its arguments.
 */
#include "platform/lessonarykit/tool/LKTLockCommand.h"

#include "platform/lessonarykit/LSKLockRequest.h"

LSK_REGISTER_DEVICE_TOOL_COMMAND(LKTLockCommand, LKTDeviceCommand);

std::shared_ptr<KXTTaskRequest> LKTLockCommand::requestWithArguments(const LSKToolArgumentList& arguments) {
  auto request = std::make_shared<LSKLockRequest>();
  std::string label;
  // Words are joined by single spaces: "Eyes" and "front" give "Eyes front". Without words no
  // label is set.
  for (const auto& word : arguments) label += (label.empty() ? "" : " ") + word;
  if (!label.empty()) request->setLockedByLabel(label);
  return request;
}
