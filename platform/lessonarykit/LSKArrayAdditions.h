#pragma once
// Collection helpers on lists (std::vector).

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/foundation/PFComparisonResult.h"

namespace lsk_detail {
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};

// What a mapping block's result contributes: an optional contributes its
// value, a shared pointer itself; an empty one of either is left out.
template <class R>
struct MappedElement {
  using type = R;
  static bool present(const R&) { return true; }
  static R take(R&& r) { return std::move(r); }
};
template <class T>
struct MappedElement<std::optional<T>> {
  using type = T;
  static bool present(const std::optional<T>& r) { return r.has_value(); }
  static T take(std::optional<T>&& r) { return std::move(*r); }
};
template <class T>
struct MappedElement<std::shared_ptr<T>> {
  using type = std::shared_ptr<T>;
  static bool present(const std::shared_ptr<T>& r) { return r != nullptr; }
  static std::shared_ptr<T> take(std::shared_ptr<T>&& r) { return std::move(r); }
};
}  // namespace lsk_detail

// The block's results in element order; elements for which the block gives
// nothing (an empty optional or pointer) are left out.
template <class T, class F>
auto lsk_mapUsingBlock(const std::vector<T>& array, F&& block) {
  using R = std::decay_t<std::invoke_result_t<F&, const T&>>;
  using Element = lsk_detail::MappedElement<R>;
  std::vector<typename Element::type> result;
  result.reserve(array.size());
  for (const T& item : array) {
    R r = block(item);
    if (Element::present(r)) result.push_back(Element::take(std::move(r)));
  }
  return result;
}

// The results of the block, which gives a list per element, joined in order.
template <class T, class F>
auto lsk_flatMapUsingBlock(const std::vector<T>& array, F&& block) {
  using R = std::decay_t<std::invoke_result_t<F&, const T&>>;
  R result;
  for (const T& item : array) {
    R part = block(item);
    result.insert(result.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
  }
  return result;
}

// The elements for which the block answers true, in order.
template <class T, class F>
std::vector<T> lsk_filterUsingBlock(const std::vector<T>& array, F&& predicate) {
  std::vector<T> result;
  for (const T& item : array)
    if (predicate(item)) result.push_back(item);
  return result;
}

// The first element for which the predicate answers true, or nothing.
template <class T, class F>
std::optional<T> lsk_firstMatching(const std::vector<T>& array, F&& predicate) {
  for (const T& item : array)
    if (predicate(item)) return item;
  return std::nullopt;
}

// Whether no element orders before the one ahead of it (the comparator answers
// a PFComparisonResult); an empty or one-element list is sorted.
template <class T, class C>
bool lsk_isSortedByComparator(const std::vector<T>& array, C&& comparator) {
  for (std::size_t i = 1; i < array.size(); ++i)
    if (comparator(array[i - 1], array[i]) == PFComparisonResult::Descending) return false;
  return true;
}

// A dictionary with one entry per element; on an equal key the later element wins.
template <class T, class KF, class VF>
auto lsk_dictionaryUsingKeyGeneratorValueGenerator(const std::vector<T>& array, KF&& keyGenerator,
                                                   VF&& valueGenerator) {
  using K = std::decay_t<std::invoke_result_t<KF&, const T&>>;
  using V = std::decay_t<std::invoke_result_t<VF&, const T&>>;
  std::map<K, V, std::less<>> result;
  for (const T& item : array) result.insert_or_assign(keyGenerator(item), valueGenerator(item));
  return result;
}
