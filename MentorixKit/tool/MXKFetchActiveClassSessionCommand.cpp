/*
 * Asks the daemon which class is active and prints the answer. The arguments are not read, and the
 * request carries no data of its own.
 */
#include "MentorixKit/tool/MXKFetchActiveClassSessionCommand.h"

#include "MentorixKit/protocol/MXKCourseRequests.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/cli/LSKToolLog.h"

LSK_REGISTER_TOOL_COMMAND(MXKFetchActiveClassSessionCommand);

std::shared_ptr<KXTTaskRequest> MXKFetchActiveClassSessionCommand::requestWithArguments(const LSKToolArgumentList&) {
  return std::make_shared<MXKFetchActiveControlGroupIdentifierRequest>();
}

void MXKFetchActiveClassSessionCommand::remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) {
  auto result = resultObjectOfClass<MXKFetchActiveControlGroupIdentifierResultObject>(operation);
  if (!result) return;
  const auto& identifier = result->groupIdentifier();
  // No identifier is a normal answer, not an error: it prints a sentence and leaves the exit
  // status alone. A script must therefore read the text to tell the two cases apart.
  if (identifier)
    LSKToolLog("%@", identifier->stringValue());
  else
    LSKToolLog("No class is running.");
}
