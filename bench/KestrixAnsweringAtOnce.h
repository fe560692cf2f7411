#pragma once
// The far end of the raw limit the benchmarks hold the product against: a
// task server's delegate whose every operation ends at once, started as it
// arrives (no queue), with no result.

#include <memory>

#include "platform/kestrix/KXTTaskOperation.h"
#include "platform/kestrix/KXTTaskServer.h"

namespace lessonary_bench {

class AnsweredAtOnce : public KXTTaskOperation {
 public:
  using KXTTaskOperation::KXTTaskOperation;

 protected:
  void main() override { endOperationWithResultObject(nullptr); }
};

class AnsweringAtOnce : public KXTTaskServerDelegate {
 public:
  std::shared_ptr<KXTTaskOperation> serverClientSessionOperationForRequest(const std::shared_ptr<KXTTaskServer>&,
                                                                           const std::shared_ptr<KXTTaskSession>&,
                                                                           const std::shared_ptr<KXTTaskRequest>& request,
                                                                           PFErrorRef*) override {
    return std::make_shared<AnsweredAtOnce>(request);
  }
  void serverClientSessionEnqueueOperation(const std::shared_ptr<KXTTaskServer>&, const std::shared_ptr<KXTTaskSession>&,
                                           const std::shared_ptr<KXTTaskOperation>& operation) override {
    operation->start();
  }
};

}  // namespace lessonary_bench
