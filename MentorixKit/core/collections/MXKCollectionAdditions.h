#pragma once
// Lookups on any collection with random access (vector, array, string).

#include <cstddef>
#include <iterator>
#include <optional>
#include <type_traits>

#include "platform/foundation/PFResult.h"

// The element at `index`, or none for an index outside the collection
// (negative, or at or past the end).
template <class Collection>
auto mxk_safe(const Collection& collection, std::ptrdiff_t index)
    -> std::optional<std::decay_t<decltype(*std::begin(collection))>> {
  if (index < 0 || index >= static_cast<std::ptrdiff_t>(std::size(collection))) return std::nullopt;
  return *(std::begin(collection) + index);
}

namespace mxk_detail {
template <class T>
struct IsPFResult : std::false_type {};
template <class T>
struct IsPFResult<PFResult<T>> : std::true_type {};
}  // namespace mxk_detail

// The first non-empty result of `transform` over the elements in order; the
// elements after it are not looked at. A transform that can fail answers a
// PFResult of an optional: its first error ends the search and is returned.
template <class Collection, class Transform>
auto mxk_firstMappedItem(const Collection& collection, Transform&& transform) {
  using Item = decltype(*std::begin(collection));
  using Answer = std::decay_t<std::invoke_result_t<Transform&, Item>>;
  if constexpr (mxk_detail::IsPFResult<Answer>::value) {
    for (const auto& element : collection) {
      Answer answer = transform(element);
      if (!answer.ok() || answer.value()) return answer;
    }
    return Answer(std::nullopt);
  } else {
    for (const auto& element : collection)
      if (Answer answer = transform(element)) return answer;
    return Answer(std::nullopt);
  }
}
