#pragma once
// Test-only: what the UI-kit tests share: MXK set up with a desktop flag
// the test sets, and a recorder of what a publisher sends.

#include <memory>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/foundation/tests/LVMFoundationTestPrimitives.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/publish/AnyPublisher.h"

inline std::shared_ptr<LVMTestPlatformFlags> lvm_setUpPlatform(const std::string& suiteName, bool deskon) {
  auto flags = std::make_shared<LVMTestPlatformFlags>();
  flags->setTablet(!deskon);
  MXK::setUpWithPrimitives(std::make_shared<LVMTestPrimitives>(suiteName, flags));
  return flags;
}

// Runs every block posted to the main loop so far (the loop runs them in
// the order posted), without waiting for anything else.
inline void lvm_drainMainLoop() {
  auto drained = std::make_shared<bool>(false);
  PFRunLoop::main().performBlock([drained] { *drained = true; });
  PFRunMainLoopUntil([drained] { return *drained; });
}

// Every value the publisher sends from now on (a published property's
// current value first).
template <class T>
struct LVMRecorder {
  explicit LVMRecorder(const pub::AnyPublisher<T>& publisher)
      : token(publisher.sink([values = values](const T& value) { values->push_back(value); })) {}
  const std::vector<T>& operator*() const { return *values; }
  const std::vector<T>* operator->() const { return values.get(); }
  void clear() { values->clear(); }

  std::shared_ptr<std::vector<T>> values = std::make_shared<std::vector<T>>();
  pub::AnyCancellable token;
};
