#pragma once
// Small collection helpers the agenda sources and the view models use to
// turn folder listings and query results into lists: appending an optional
// element, and per-value mapping, compact-mapping and filtering of the
// collections a publisher emits. The publisher operators keep no state:
// exactly one array for every upstream value, in the input order; failures
// and completion pass through.

#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/publish/AnyPublisher.h"

template <class Collection>
void mxk_tryAppend(Collection& collection, std::optional<typename Collection::value_type> element) {
  if (element) collection.push_back(std::move(*element));
}

template <class P, class F>
auto mxk_mapCollection(const P& publisher, F transform) {
  using C = typename P::OutputType;
  using R = std::decay_t<std::invoke_result_t<F&, const typename C::value_type&>>;
  return pub::AnyPublisher<C, typename P::FailureType>(publisher).map([transform](const C& collection) {
    std::vector<R> out;
    for (const auto& element : collection) out.push_back(transform(element));
    return out;
  });
}

// `transform` answers an optional; elements it answers nothing for are left out.
template <class P, class F>
auto mxk_compactMapCollection(const P& publisher, F transform) {
  using C = typename P::OutputType;
  using R = typename std::decay_t<std::invoke_result_t<F&, const typename C::value_type&>>::value_type;
  return pub::AnyPublisher<C, typename P::FailureType>(publisher).map([transform](const C& collection) {
    std::vector<R> out;
    for (const auto& element : collection)
      if (auto produced = transform(element)) out.push_back(std::move(*produced));
    return out;
  });
}

template <class P, class F>
auto mxk_filterCollection(const P& publisher, F isIncluded) {
  using C = typename P::OutputType;
  using T = typename C::value_type;
  return pub::AnyPublisher<C, typename P::FailureType>(publisher).map([isIncluded](const C& collection) {
    std::vector<T> out;
    for (const auto& element : collection)
      if (isIncluded(element)) out.push_back(element);
    return out;
  });
}
