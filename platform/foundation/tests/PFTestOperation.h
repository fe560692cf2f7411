#pragma once
// An asynchronous operation that a test ends by hand, counting its hooks.

#include <atomic>
#include <functional>

#include "platform/foundation/PFOperation.h"

class PFTestOperation : public PFOperation {
 public:
  std::atomic<int> mainRuns{0};
  std::atomic<int> willFinishCalls{0};
  std::atomic<int> didCancelCalls{0};
  // Runs inside main(), on the thread that started the operation.
  std::function<void(PFTestOperation&)> onMain;

  void end() { finish(); }

 protected:
  void main() override {
    if (onMain) onMain(*this);
    ++mainRuns;  // after onMain, so a test that sees it sees onMain's effects
  }
  void willFinish() override { ++willFinishCalls; }
  void didCancel() override { ++didCancelCalls; }
};
