#pragma once
// Looking into the member tasks of a batch, in the batch's order.

#include <memory>
#include <string>
#include <vector>

#include "platform/kestrix/KXTBatchRemoteTaskOperation.h"

using MXKRemoteTaskOperations = std::vector<std::shared_ptr<KXTRemoteTaskOperation>>;

// Members that have not finished.
MXKRemoteTaskOperations mxk_inProgressRemoteOperations(const KXTBatchRemoteTaskOperation& batch);
// Members without an error; one still running has none and so counts.
MXKRemoteTaskOperations mxk_successfulRemoteOperations(const KXTBatchRemoteTaskOperation& batch);
// The device request of the first member; nothing for an empty batch.
std::shared_ptr<KXTTaskRequest> mxk_remoteRequest(const KXTBatchRemoteTaskOperation& batch);
// Members whose device request is of the named class or one of its subclasses.
MXKRemoteTaskOperations mxk_tasksForRequestClass(const KXTBatchRemoteTaskOperation& batch,
                                                 const std::string& requestClassName);
