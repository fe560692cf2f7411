/*
 * Hands out distinct association keys by counting up from 1 atomically, so threads never share
 * one.
 */
#include "MentorixKit/core/collections/MXKWeakToStrongMapTable.h"

#include <atomic>
#include <cstdint>

const void* MXKNextAssociationKey() {
  static std::atomic<std::uintptr_t> counter{1};
  return reinterpret_cast<const void*>(counter.fetch_add(1));
}
