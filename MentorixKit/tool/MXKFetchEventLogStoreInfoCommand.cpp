/*
 * Sends a request without parameters and prints the information in the reply as JSON; the
 * arguments are ignored.
 */
#include "MentorixKit/tool/MXKFetchEventLogStoreInfoCommand.h"

#include "MentorixKit/core/storage/MXKJSONConverter.h"
#include "MentorixKit/protocol/MXKClassSessionRequests.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/cli/LSKToolLog.h"

LSK_REGISTER_TOOL_COMMAND(MXKFetchEventLogStoreInfoCommand);

std::shared_ptr<KXTTaskRequest> MXKFetchEventLogStoreInfoCommand::requestWithArguments(const LSKToolArgumentList&) {
  return std::make_shared<MXKFetchEventLogStoreInfoRequest>();
}

void MXKFetchEventLogStoreInfoCommand::remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) {
  auto result = resultObjectOfClass<MXKFetchEventLogStoreInfoResultObject>(operation);
  if (!result) return;
  // Having no information is a valid answer: nothing is printed and the exit status is left alone,
  // unlike the failed conversion below.
  if (!result->info()) return;
  auto json = mxk_JSONRepresentation(*result->info());
  if (!json) {
    // A failed conversion is a failure, not an empty answer.
    LSKToolLogError("Error: The event-log store's information cannot be written as JSON.");
    return setExitStatus(1);
  }
  // An empty text is skipped, so it does not reach the output as a blank line.
  if (!json->empty()) LSKToolLogText(*json);
}
