/*
 * Builds the lock request, joining the argument words into one label.
 */
#include "platform/lessonarykit/cli/LSKLockCommand.h"

#include "platform/lessonarykit/requests/LSKLockRequest.h"

LSK_REGISTER_DEVICE_TOOL_COMMAND(LSKLockCommand, LSKDeviceCommand);

std::shared_ptr<KXTTaskRequest> LSKLockCommand::requestWithArguments(const LSKToolArgumentList& arguments) {
  auto request = std::make_shared<LSKLockRequest>();
  std::string label;
  // A space goes in only once the label has text: "Room" and "12" give "Room 12".
  for (const auto& word : arguments) label += (label.empty() ? "" : " ") + word;
  if (!label.empty()) request->setLockedByLabel(label);
  return request;
}
