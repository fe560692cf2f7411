#pragma once
// Reads the tree below one context (below the top level without one) level
// by level, one child-contexts read per node, the subtrees side by side. With
// `limitFetch`, `fetchDepth` counts the levels read, this context's children
// being the first: at 1 or less its children are not read further. A failing
// subtree (the first in display order) fails the whole tree. Its result is an
// MXKGradekitContextNode; a context without children is a leaf.

#include <cstdint>
#include <memory>
#include <vector>

#include "MentorixKit/apps_sharing/MXKFetchGradekitChildContextsOperation.h"
#include "platform/gradekit/GKTContext.h"
#include "platform/kestrix/KXTOperation.h"

class MXKFetchGradekitContextTreeOperation : public KXTOperation {
 public:
  MXKFetchGradekitContextTreeOperation(GKTContextRef gradekitContext, bool limitFetch, std::int64_t fetchDepth)
      : gradekitContext_(std::move(gradekitContext)), limitFetch_(limitFetch), fetchDepth_(fetchDepth) {}

  const GKTContextRef& gradekitContext() const { return gradekitContext_; }
  bool shouldLimitFetch() const { return limitFetch_; }
  std::int64_t fetchDepth() const { return fetchDepth_; }
  // Main thread.
  const std::shared_ptr<MXKFetchGradekitChildContextsOperation>& fetchChildContextsOperation() const {
    return fetchChildContextsOperation_;
  }
  const std::vector<std::shared_ptr<MXKFetchGradekitContextTreeOperation>>& fetchChildContextTreeOperations() const {
    return fetchChildContextTreeOperations_;
  }

 protected:
  void main() override;
  void didCancel() override;

 private:
  void run();
  void fetchChildContextsOperationDidFinish(const std::shared_ptr<KXTOperation>& operation);
  void fetchChildContextTreeOperationsDidFinish();

  GKTContextRef gradekitContext_;
  bool limitFetch_;
  std::int64_t fetchDepth_;
  std::shared_ptr<MXKFetchGradekitChildContextsOperation> fetchChildContextsOperation_;
  std::vector<std::shared_ptr<MXKFetchGradekitContextTreeOperation>> fetchChildContextTreeOperations_;
};
