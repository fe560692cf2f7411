#pragma once
// Operations on dictionaries (std::map and friends).

#include <functional>
#include <map>

#include "platform/foundation/PFAssert.h"

// value -> key for every entry; repeated values are fatal.
template <class K, class V>
std::map<V, K> mxk_invertedDictionary(const std::map<K, V>& dictionary) {
  std::map<V, K> inverted;
  for (const auto& [key, value] : dictionary) inverted.insert_or_assign(value, key);
  PF_ASSERT(inverted.size() == dictionary.size(), "%@ items missing from result; values were not unique",
            dictionary.size() - inverted.size());
  return inverted;
}

// Calls `block(key, value, emit)` once per entry; each call may emit any
// number of pairs (a later emit of a key replaces the earlier one).
template <class K2, class V2, class K, class V, class F>
std::map<K2, V2> mxk_map(const std::map<K, V>& dictionary, F&& block) {
  std::map<K2, V2> result;
  const std::function<void(K2, V2)> emit = [&](K2 k, V2 v) { result.insert_or_assign(std::move(k), std::move(v)); };
  for (const auto& [key, value] : dictionary) block(key, value, emit);
  return result;
}
