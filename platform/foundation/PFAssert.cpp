/*
 * Ends the process on a programming error, showing the message to an optional hook first.
 */
#include "platform/foundation/PFAssert.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {
std::mutex& hookMutex() {
  static std::mutex m;
  return m;
}
PFFatalHook& hook() {
  static PFFatalHook h;
  return h;
}
}  // namespace

void PFSetFatalHook(PFFatalHook h) {
  std::lock_guard lock(hookMutex());
  hook() = std::move(h);
}

void PFFatal(const std::string& message) {
  PFFatalHook h;
  {
    // Copies the hook so it runs unlocked; a hook that calls PFSetFatalHook would otherwise
    // deadlock on this mutex.
    std::lock_guard lock(hookMutex());
    h = hook();
  }
  // A hook that returns does not prevent the abort.
  if (h) h(message);
  std::fprintf(stderr, "Fatal: %s\n", message.c_str());
  std::fflush(stderr);
  std::abort();
}
