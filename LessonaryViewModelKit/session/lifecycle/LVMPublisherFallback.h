#pragma once
// A publisher, or, when there is none, one that sends the fallback value
// once and finishes.

#include <optional>

#include "platform/publish/AnyPublisher.h"
#include "platform/publish/Just.h"

template <class Output>
pub::AnyPublisher<Output, pub::Never> LVMPublisherFallback(
    const std::optional<pub::AnyPublisher<Output, pub::Never>>& publisher, Output fallback) {
  if (publisher && *publisher) return publisher->eraseToAnyPublisher();
  return pub::Just<Output>(std::move(fallback)).eraseToAnyPublisher();
}
