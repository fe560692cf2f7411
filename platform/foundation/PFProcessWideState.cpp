#include "platform/foundation/PFProcessWideState.h"

#include <mutex>
#include <utility>
#include <vector>

#include "platform/foundation/PFAssert.h"

namespace {
std::mutex& resetsMutex() {
  static std::mutex mutex;
  return mutex;
}
std::vector<std::function<void()>>& resets() {
  static std::vector<std::function<void()>> list;
  return list;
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
