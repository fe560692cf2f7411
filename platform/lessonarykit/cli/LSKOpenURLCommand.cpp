/*
 * Checks that the arguments name one URL and builds the request to open it.
 */
#include "platform/lessonarykit/cli/LSKOpenURLCommand.h"

#include "platform/foundation/PFURL.h"
#include "platform/lessonarykit/requests/LSKOpenURLRequest.h"

LSK_REGISTER_DEVICE_TOOL_COMMAND(LSKOpenURLCommand, LSKDeviceCommand);

std::shared_ptr<KXTTaskRequest> LSKOpenURLCommand::requestWithArguments(const LSKToolArgumentList& arguments) {
  auto remaining = arguments;
  // Taken out before the count is checked, so the flag may stand before or after the URL.
  const bool lock = lsk_removeFlag(remaining, "-lock");
  if (remaining.empty()) return refuseArguments("missing the URL");
  if (remaining.size() > 1) return refuseArguments("too many arguments");
  auto url = PFURL::URLWithString(remaining.front());
  if (!url) return refuseArguments("'" + remaining.front() + "' is not a URL");
  // The text as typed, not the parsed URL, is what successText prints.
  url_ = remaining.front();
  auto request = std::make_shared<LSKOpenURLRequest>();
  request->setURL(*url);
  request->setLockInApp(lock);
  return request;
}
