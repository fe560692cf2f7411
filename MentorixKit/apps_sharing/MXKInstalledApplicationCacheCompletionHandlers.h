#pragma once
// The callers waiting for one descriptor while a fetch of it is under way,
// in the order they joined.

#include <functional>
#include <memory>
#include <vector>

#include "MentorixKit/apps_sharing/MXKApplication.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFOperation.h"

class MXKInstalledApplicationCacheCompletionHandlers {
 public:
  using Completion = std::function<void(const std::vector<MXKApplicationRef>& applications, const PFErrorRef& error)>;

  explicit MXKInstalledApplicationCacheCompletionHandlers(std::shared_ptr<PFOperation> fetchOperation)
      : operation_(std::move(fetchOperation)) {}

  const std::shared_ptr<PFOperation>& operation() const { return operation_; }
  bool isForOperation(const PFOperation& operation) const { return operation_.get() == &operation; }
  // An empty closure is ignored.
  void addCompletionHandler(Completion completion) {
    if (completion) completionHandlers_.push_back(std::move(completion));
  }
  std::size_t completionHandlerCount() const { return completionHandlers_.size(); }
  // With a record: each caller gets just that record. Without one: an empty
  // list and `error` (never nothing), so that no caller waits for ever.
  void fireCompletionHandlersWithApplication(const MXKApplicationRef& application, const PFErrorRef& error) const {
    for (const auto& completion : completionHandlers_) {
      if (application)
        completion({application}, nullptr);
      else
        completion({}, error);
    }
  }

 private:
  std::shared_ptr<PFOperation> operation_;
  std::vector<Completion> completionHandlers_;
};
