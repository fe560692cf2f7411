/*
 * Turns one word into a request that switches the syncing on or off, or logs the accepted words
 * and returns null.
 */
#include "MentorixKit/tool/MXKSetGradekitContextSyncingStateCommand.h"

#include <algorithm>
#include <cctype>

#include "MentorixKit/apps_sharing/MXKGradekitPayloads.h"
#include "platform/lessonarykit/cli/LSKToolLog.h"

LSK_REGISTER_TOOL_COMMAND(MXKSetGradekitContextSyncingStateCommand);

std::shared_ptr<KXTTaskRequest> MXKSetGradekitContextSyncingStateCommand::requestWithArguments(
    const LSKToolArgumentList& arguments) {
  // No argument and several arguments both become the empty word, which fails the check below, so
  // one error covers a wrong count and a wrong word.
  std::string word = arguments.size() == 1 ? arguments.front() : std::string();
  std::transform(word.begin(), word.end(), word.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (word != "enabled" && word != "disabled") {
    LSKToolLogError("%@", "Must provide the requested syncing state (enabled | disabled)");
    return nullptr;
  }
  auto request = std::make_shared<MXKSetGradekitContextSyncingStateRequest>();
  // Just two words get this far, so whatever is not "enabled" is "disabled".
  request->setSyncingEnabled(word == "enabled");
  return request;
}
