/*
 * Requests the syncing state of the Gradekit contexts and prints the one flag in the reply as a
 * JSON object; arguments are ignored.
 */
#include "MentorixKit/tool/MXKFetchGradekitContextSyncingStateCommand.h"

#include "MentorixKit/apps_sharing/MXKGradekitPayloads.h"
#include "MentorixKit/core/storage/MXKJSONConverter.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/cli/LSKToolLog.h"

LSK_REGISTER_TOOL_COMMAND(MXKFetchGradekitContextSyncingStateCommand);

std::shared_ptr<KXTTaskRequest> MXKFetchGradekitContextSyncingStateCommand::requestWithArguments(
    const LSKToolArgumentList&) {
  return std::make_shared<MXKFetchGradekitContextSyncingStateRequest>();
}

void MXKFetchGradekitContextSyncingStateCommand::remoteTaskDidFinish(
    const std::shared_ptr<KXTRemoteTaskOperation>& operation) {
  auto result = resultObjectOfClass<MXKFetchGradekitContextSyncingStateResultObject>(operation);
  // Without a result no state is printed, so a missing answer is not mistaken for false.
  if (!result) return;
  PFValue::Dictionary state{{"SyncingEnabled", PFValue(result->isSyncingEnabled())}};
  // If the conversion yields no text, an empty object is printed, so the output is still JSON.
  LSKToolLog("%@", mxk_JSONString(state).value_or("{}"));
}
