/*
 * Turns file arguments into one hosting request and logs the events that arrive while it runs.
 * requestWithArguments checks the words and builds the request; operationWithClientArguments lets
 * the base make the operation and then registers this command as its notification delegate. Events
 * arrive in taskOperationDidPostNotificationWithNameUserInfo, and remoteTaskDidFinish closes the
 * run, silently if it was cancelled.
 */
#include "MentorixKit/tool/MXKHostResourceCommand.h"

#include <filesystem>

#include "MentorixKit/protocol/MXKSharingRequests.h"
#include "MentorixKit/tool/MXKToolIntegerArgument.h"
#include "platform/foundation/PFURL.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/kestrix/KXTTaskClient.h"
#include "platform/lessonarykit/cli/LSKToolLog.h"
#include "platform/lessonarykit/cli/LSKToolOutput.h"

LSK_REGISTER_TOOL_COMMAND(MXKHostResourceCommand);

namespace {

constexpr const char* kHostedResourcesAvailableName = "MXKHostedResourcesAvailableNotification";
constexpr const char* kHostedDownloadStartedName = "MXKHostedResourcesDownloadStartedNotification";
// Events are matched by these exact strings, and this one ends in "NotificationName" unlike the
// two above; a name that matches none of them is dropped without a message.
constexpr const char* kHostedDownloadFinishedName = "MXKHostedResourcesDownloadFinishedNotificationName";

// The text of a user-info entry; the absent value's text when it is absent or not text.
std::string hostedResourceText(const PFValue::Dictionary& userInfo, const char* key) {
  auto entry = userInfo.find(key);
  const std::string* text = entry == userInfo.end() ? nullptr : entry->second.stringValue();
  return text ? *text : std::string(LSKToolAbsentValueText);
}

}  // namespace

std::shared_ptr<KXTTaskRequest> MXKHostResourceCommand::requestWithArguments(const LSKToolArgumentList& arguments) {
  std::optional<std::int64_t> maximum;
  auto first = arguments.begin();
  if (!arguments.empty() && arguments.front() == "-m") {
    // Three words are the least that work: "-m", the number and one file. "-m 5" is refused here,
    // which also keeps arguments[1] and the step of two below within range.
    if (arguments.size() < 3) return refuseArguments("missing the number of downloads or the files");
    maximum = mxk_toolIntegerValue(arguments[1]);
    first += 2;
  }
  // True only when there were no arguments at all, since the "-m" form is known to have a file by
  // now.
  if (first == arguments.end()) return refuseArguments("missing the files to host");
  std::vector<PFURL> urls;
  for (auto path = first; path != arguments.end(); ++path) {
    if (path->empty()) return refuseArguments("a file path is empty");
    std::error_code error;
    // This overload reports a failure through the error code instead of throwing, so it can become
    // a refusal.
    auto absolute = std::filesystem::absolute(*path, error);
    if (error) return refuseArguments("'" + *path + "' cannot be made an absolute path");
    // Normalizing works on the text alone: "/home/a/../b.txt" becomes "/home/b.txt" without a look
    // at the disk, so a missing file is not noticed here.
    urls.push_back(PFURL::fileURLWithPath(absolute.lexically_normal().string()));
  }
  auto request = std::make_shared<MXKHostResourcesRequest>();
  request->setResourceURLs(std::move(urls));
  // Stays empty without "-m", which leaves the request with no limit set.
  request->setMaximumAllowedDownloads(maximum);
  request->setHandlesNotifications(true);
  return request;
}

std::shared_ptr<KXTOperation> MXKHostResourceCommand::operationWithClientArguments(
    const std::shared_ptr<KXTTaskClient>& client, const LSKToolArgumentList& arguments) {
  auto operation = LSKToolCommand::operationWithClientArguments(client, arguments);
  // The cast gives null for a null operation or one of another kind; that operation is returned as
  // it is, without a delegate.
  if (auto remote = std::dynamic_pointer_cast<KXTRemoteTaskOperation>(operation))
    remote->setNotificationDelegate(sharedAs<MXKHostResourceCommand>());
  return operation;
}

void MXKHostResourceCommand::remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) {
  // Interrupting the tool is how hosting ends: not a failure.
  if (operation && operation->isCanceled()) return;
  LSKToolCommand::remoteTaskDidFinish(operation);
}

void MXKHostResourceCommand::taskOperationDidPostNotificationWithNameUserInfo(
    const std::shared_ptr<KXTRemoteTaskOperation>&, const std::string& name, const PFValue::Dictionary& userInfo) {
  if (name == kHostedResourcesAvailableName) {
    LSKToolLog("Available at:");
    auto urls = userInfo.find("URLs");
    if (urls != userInfo.end() && urls->second.arrayValue()) {
      for (const auto& url : *urls->second.arrayValue()) LSKToolLog("%@", url);
    }
  } else if (name == kHostedDownloadStartedName) {
    LSKToolLog("Download Started (%@) - %@", hostedResourceText(userInfo, "connectionName"),
           hostedResourceText(userInfo, "path"));
  } else if (name == kHostedDownloadFinishedName) {
    auto error = userInfo.find("error");
    // An "error" entry that holds null means success, just as a missing entry does.
    if (error != userInfo.end() && !error->second.isNull()) {
      auto object = error->second.objectAs<PFError>();
      LSKToolLog("Download Failed (%@) - %@: %@", hostedResourceText(userInfo, "connectionName"),
             hostedResourceText(userInfo, "path"),
             object ? object->verboseDescription() : error->second.description());
    } else {
      LSKToolLog("Download Finished (%@) - %@", hostedResourceText(userInfo, "connectionName"),
             hostedResourceText(userInfo, "path"));
    }
  }
}
