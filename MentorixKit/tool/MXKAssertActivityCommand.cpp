/*
 * Builds a request that carries the process identifier of the running tool, and treats the
 * cancelling of that request as a normal end. Arguments are refused by returning no request.
 */
#include "MentorixKit/tool/MXKAssertActivityCommand.h"

#include <unistd.h>

#include "MentorixKit/protocol/MXKDaemonControlRequests.h"
#include "MentorixKit/tool/MXKToolAreas.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/cli/LSKToolLog.h"

LSK_REGISTER_TOOL_COMMAND(MXKAssertActivityCommand);

std::optional<std::vector<std::string>> MXKAssertActivityCommand::subcommandPath() {
  return MXKLifeCycleToolArea::subareaPath();
}

std::shared_ptr<KXTTaskRequest> MXKAssertActivityCommand::requestWithArguments(const LSKToolArgumentList& arguments) {
  if (!arguments.empty()) {
    LSKToolLogError("This command takes no arguments");
    return nullptr;
  }
  auto request = std::make_shared<MXKApplicationActivityAssertionRequest>();
  // The identifier is that of the tool's own process, so the assertion is tied to this run.
  request->setApplicationPID(static_cast<std::int32_t>(::getpid()));
  return request;
}

void MXKAssertActivityCommand::remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) {
  // A cancelled operation skips the base class's handling; a null one still goes to it.
  if (operation && operation->isCanceled()) return;
  LSKToolCommand::remoteTaskDidFinish(operation);
}
