#include "platform/foundation/PFProcessWideState.h"

#include <mutex>
#include <utility>
#include <vector>

#include "platform/foundation/PFAssert.h"

namespace {
// Never destroyed: a static first made while the process's statics go at
// exit still registers its reset.
std::mutex& resetsMutex() {
  static auto* mutex = new std::mutex();
  return *mutex;
}
std::vector<std::function<void()>>& resets() {
  static auto* list = new std::vector<std::function<void()>>();
  return *list;
}
}  // namespace

void PFRegisterProcessWideStateReset(std::function<void()> reset) {
  PF_PARAMETER_ASSERT(reset != nullptr);
  std::lock_guard lock(resetsMutex());
  resets().push_back(std::move(reset));
}

void PFResetProcessWideState() {
  PF_ASSERT_MAIN_THREAD();
  std::vector<std::function<void()>> list;
  {
    std::lock_guard lock(resetsMutex());
    list = resets();
  }
  for (const auto& reset : list) reset();
}
