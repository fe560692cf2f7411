#pragma once
// A request performer for tests: records each request and hands out an
// operation that ends when the test says so (or at once with a scripted
// answer for the request's class). Operations still running when the
// performer goes away are cancelled: the process's background queue would
// otherwise hold them, and what they reference, past the test.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/transport/LSKRequestPerformingProtocol.h"

class MXKScriptedRemoteOperation : public KXTRemoteTaskOperation {
 public:
  explicit MXKScriptedRemoteOperation(std::shared_ptr<KXTTaskRequest> request)
      : KXTRemoteTaskOperation(std::move(request), PFErrorRef()) {}
  // Set before the operation starts: ends it at once with this outcome.
  bool endsAtOnce = false;
  PFErrorRef immediateError;

 protected:
  void main() override {
    if (endsAtOnce) {
      if (immediateError) return endOperationWithError(immediateError);
      endOperationWithResultObject(nullptr);
    }
  }
  void didCancel() override { endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled)); }
};

class MXKTestRequestPerformer : public LSKRequestPerformingProtocol {
 public:
  // Class name -> error to end with at once (nullptr: succeed at once).
  std::map<std::string, PFErrorRef> immediateAnswers;
  std::vector<std::shared_ptr<MXKScriptedRemoteOperation>> operations;

  ~MXKTestRequestPerformer() override {
    for (const auto& op : operations)
      if (!op->isFinished()) op->cancel();
  }

  std::shared_ptr<KXTRemoteTaskOperation> operationForRequest(const std::shared_ptr<KXTTaskRequest>& request) override {
    auto op = std::make_shared<MXKScriptedRemoteOperation>(request);
    if (auto it = immediateAnswers.find(request->className()); it != immediateAnswers.end()) {
      op->endsAtOnce = true;
      op->immediateError = it->second;
    }
    operations.push_back(op);
    return op;
  }
  std::vector<std::shared_ptr<MXKScriptedRemoteOperation>> operationsOf(const std::string& className) const {
    std::vector<std::shared_ptr<MXKScriptedRemoteOperation>> found;
    for (const auto& op : operations)
      if (op->request()->className() == className) found.push_back(op);
    return found;
  }
};
