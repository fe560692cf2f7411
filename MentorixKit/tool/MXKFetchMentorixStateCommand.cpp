/*
 * Asks the daemon for its state in a request without parameters and prints the state's dictionary
 * representation as JSON text. An answer without a state, or a state that cannot be converted,
 * ends in an error line and exit status 1 instead of output.
 */
#include "MentorixKit/tool/MXKFetchMentorixStateCommand.h"

#include "MentorixKit/core/storage/MXKJSONConverter.h"
#include "MentorixKit/protocol/MXKDaemonControlRequests.h"
#include "MentorixKit/protocol/MXKDaemonState.h"
#include "MentorixKit/tool/MXKToolAreas.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/cli/LSKToolLog.h"

LSK_REGISTER_TOOL_COMMAND(MXKFetchMentorixStateCommand);

std::optional<std::vector<std::string>> MXKFetchMentorixStateCommand::subcommandPath() {
  return MXKMentorixToolArea::subareaPath();
}

// The words are ignored: whatever is typed, the same request goes out.
std::shared_ptr<KXTTaskRequest> MXKFetchMentorixStateCommand::requestWithArguments(const LSKToolArgumentList&) {
  return std::make_shared<MXKFetchMentorixDaemonStateRequest>();
}

void MXKFetchMentorixStateCommand::remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) {
  auto result = resultObjectOfClass<MXKFetchMentorixDaemonStateResultObject>(operation);
  if (!result) return;
  // Checked before the conversion, which dereferences the state.
  if (!result->daemonState()) {
    LSKToolLogError("Error: The teacher daemon sent no state.");
    return setExitStatus(1);
  }
  auto json = mxk_JSONStringWithPrettyPrintingSortKeys(result->daemonState()->dictionaryRepresentation(),
                                                       {.prettyPrinting = true, .sortKeys = true});
  if (!json) {
    LSKToolLogError("Error: The daemon's state cannot be written as JSON.");
    return setExitStatus(1);
  }
  LSKToolLogText(*json);
}
