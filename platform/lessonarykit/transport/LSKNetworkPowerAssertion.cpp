/*
 * Keeps the holders in one atomic counter that a decrement cannot take below zero.
 */
#include "platform/lessonarykit/transport/LSKNetworkPowerAssertion.h"

#include <atomic>

#include "platform/foundation/PFLogger.h"

namespace {
std::atomic<std::int64_t> gCount{0};
}

std::int64_t LSKNetworkPowerAssertion::increment() { return ++gCount; }

std::int64_t LSKNetworkPowerAssertion::decrement() {
  std::int64_t current = gCount.load();
  // A failed exchange reloads `current`, so zero is tested again before each retry: of two
  // decrements racing at 1, one returns 0 normally and the other reaches the error branch.
  while (current > 0 && !gCount.compare_exchange_weak(current, current - 1)) {
  }
  if (current <= 0) {
    static const PFLogger log("com.vorel.lessonary", "Power");
    log.error("Network power assertion released more often than taken");
    return 0;
  }
  return current - 1;
}

std::int64_t LSKNetworkPowerAssertion::count() { return gCount.load(); }
