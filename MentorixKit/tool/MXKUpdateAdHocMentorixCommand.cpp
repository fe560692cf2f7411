/*
 * Renames the ad hoc teacher by fetching the record, changing its name and storing it again, as a
 * chain of three operations: fetch, a local block, set. The set request is created first and
 * shared with the block, which fills it in from the fetched result. When the operations finish,
 * remoteTaskDidFinish looks at the set alone.
 */
#include "MentorixKit/tool/MXKUpdateAdHocMentorixCommand.h"

#include "MentorixKit/catalog/MXKCourseResultPayloads.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/protocol/MXKCourseRequests.h"
#include "MentorixKit/tool/MXKToolAreas.h"
#include "platform/foundation/PFOperation.h"
#include "platform/kestrix/KXTBatchRemoteTaskOperation.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/kestrix/KXTTaskClient.h"
#include "platform/lessonarykit/cli/LSKToolLog.h"

LSK_REGISTER_TOOL_COMMAND(MXKUpdateAdHocMentorixCommand);

std::optional<std::vector<std::string>> MXKUpdateAdHocMentorixCommand::subcommandPath() {
  return MXKAdHocInfoToolArea::subareaPath();
}

void MXKUpdateAdHocMentorixCommand::prepareWithArguments(const LSKToolArgumentList& arguments) {
  // Checks only that a value is there; operationWithClientArguments looks it up again and does not
  // rely on this call.
  if (!lsk_valueForNamedArgument(arguments, "-n")) endWithUsageError("missing -n NAME");
}

std::shared_ptr<KXTOperation> MXKUpdateAdHocMentorixCommand::operationWithClientArguments(
    const std::shared_ptr<KXTTaskClient>& client, const LSKToolArgumentList& arguments) {
  auto name = lsk_valueForNamedArgument(arguments, "-n");
  if (!name) return refuseArguments("missing -n NAME");

  auto setRequest = std::make_shared<MXKSetMentorixRequest>();
  auto fetch = client->prepareTaskOperationForRequest(std::make_shared<MXKFetchMentorixsRequest>());
  auto set = client->prepareTaskOperationForRequest(setRequest);
  // The fetch has ended before the block runs, and the set request is not
  // sent before the block has ended, so the two never touch the record at
  // the same time. A failed fetch leaves the set request without a record,
  // which the daemon refuses.
  std::weak_ptr<KXTRemoteTaskOperation> weakFetch = fetch;
  // The block runs after this method has returned, so it holds its own copy of the name and shares
  // ownership of the set request. It holds the fetch weakly and so does not keep it alive; if the
  // fetch is gone, the result is null and the block ends without touching the request.
  auto rename = std::make_shared<PFBlockOperation>([weakFetch, setRequest, name = *name] {
    auto finished = weakFetch.lock();
    auto result = finished ? std::dynamic_pointer_cast<MXKFetchMentorixsResultObject>(finished->resultObject()) : nullptr;
    auto mentorix = result ? result->currentMentorix() : nullptr;
    if (!mentorix) return;
    mentorix->setDisplayName(name);
    setRequest->setMentorix(mentorix);
  });
  rename->addDependency(fetch);
  set->addDependency(rename);
  // Only the block is queued here; fetch and set go back to the caller inside the batch. If the
  // block were not queued, it would not run, and the set that depends on it would keep waiting.
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(rename);
  return std::make_shared<KXTBatchRemoteTaskOperation>(std::vector<std::shared_ptr<KXTRemoteTaskOperation>>{fetch, set});
}

void MXKUpdateAdHocMentorixCommand::remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) {
  // The request's type tells the set from the fetch. A failed fetch is passed over here, because
  // the set that follows it without a record brings its own error.
  if (!operation || !std::dynamic_pointer_cast<MXKSetMentorixRequest>(operation->request())) return;
  if (auto error = operation->error()) reportError(error);
}
