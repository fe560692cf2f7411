/*
 * Answers questions about a batch by running one shared filter over its members with a different
 * test each time. The filter keeps the batch's order and skips null members, so the tests can take
 * a reference.
 */
#include "MentorixKit/protocol/MXKBatchRemoteTaskOperationAdditions.h"

#include "MentorixKit/protocol/MXKDeviceRequestWrappers.h"

namespace {
template <class Keep>
MXKRemoteTaskOperations membersWhere(const KXTBatchRemoteTaskOperation& batch, Keep keep) {
  MXKRemoteTaskOperations kept;
  for (const auto& operation : batch.remoteTaskOperations())
    if (operation && keep(*operation)) kept.push_back(operation);
  return kept;
}
}  // namespace

MXKRemoteTaskOperations mxk_inProgressRemoteOperations(const KXTBatchRemoteTaskOperation& batch) {
  return membersWhere(batch, [](const KXTRemoteTaskOperation& operation) { return !operation.isFinished(); });
}

MXKRemoteTaskOperations mxk_successfulRemoteOperations(const KXTBatchRemoteTaskOperation& batch) {
  // For members that ended without error, a caller has to test isFinished as well.
  return membersWhere(batch, [](const KXTRemoteTaskOperation& operation) { return operation.error() == nullptr; });
}

std::shared_ptr<KXTTaskRequest> mxk_remoteRequest(const KXTBatchRemoteTaskOperation& batch) {
  const auto& members = batch.remoteTaskOperations();
  // A null first member also gives nothing, even if later members have requests.
  if (members.empty() || !members.front()) return nullptr;
  return mxk_remoteRequest(*members.front());
}

MXKRemoteTaskOperations mxk_tasksForRequestClass(const KXTBatchRemoteTaskOperation& batch,
                                                 const std::string& requestClassName) {
  return membersWhere(batch, [&](const KXTRemoteTaskOperation& operation) {
    // A member without a device request is left out. Capturing by reference is fine here, as the
    // filter runs the test before it returns.
    auto request = mxk_remoteRequest(operation);
    return request && request->isKindOfClass(requestClassName);
  });
}
