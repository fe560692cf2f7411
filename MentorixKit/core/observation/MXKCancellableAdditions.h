#pragma once
// Cancelling every token of a collection at once.

#include <vector>

#include "platform/publish/AnyCancellable.h"

// Cancels every token in order, then empties the collection and frees its storage.
inline void mxk_cancelAll(std::vector<pub::AnyCancellable>& tokens) {
  for (const auto& token : tokens) token.cancel();
  std::vector<pub::AnyCancellable>().swap(tokens);
}
// Cancels every token in the set's order, then empties the set and frees its storage.
inline void mxk_cancelAll(pub::AnyCancellableSet& tokens) {
  for (const auto& token : tokens) token.cancel();
  pub::AnyCancellableSet().swap(tokens);
}
