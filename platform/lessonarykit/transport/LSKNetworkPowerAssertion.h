#pragma once
// A process-wide count of the holders that need the network kept awake
// (open device connections). This computer has no such power state to hold,
// so the count is only kept and reported. Safe from any thread.

#include <cstdint>

class LSKNetworkPowerAssertion {
 public:
  // The count after the change. A decrement at 0 stays at 0 (and is logged):
  // an unbalanced release must not make later holders count for nothing.
  static std::int64_t increment();
  static std::int64_t decrement();
  static std::int64_t count();
};
