#pragma once
// Operations on arrays (std::vector). Each returns a new array unless it says
// it changes its argument.

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "platform/foundation/PFAssert.h"

namespace mxk_detail {
template <class T, class = void>
struct IsIterable : std::false_type {};
template <class T>
struct IsIterable<T, std::void_t<decltype(std::begin(std::declval<const T&>())), decltype(std::end(std::declval<const T&>()))>>
    : std::true_type {};
}  // namespace mxk_detail

// The block's results in order: a missing result (empty optional) is skipped,
// a collection contributes its elements, anything else is appended.
template <class T, class R, class F>
std::vector<R> mxk_flatMapUsingBlock(const std::vector<T>& array, F&& transform) {
  std::vector<R> result;
  for (const auto& element : array) {
    auto produced = transform(element);
    if (!produced) continue;
    using Produced = std::decay_t<decltype(*produced)>;
    if constexpr (mxk_detail::IsIterable<Produced>::value && !std::is_convertible_v<Produced, R>) {
      for (const auto& item : *produced) result.push_back(item);
    } else {
      result.push_back(*produced);
    }
  }
  return result;
}

// Stops at the first element that fails (or when the block sets `stop`).
template <class T, class F>
bool mxk_allMatchCondition(const std::vector<T>& array, F&& predicate) {
  bool stop = false;
  for (std::size_t i = 0; i < array.size() && !stop; ++i)
    if (!predicate(array[i], i, stop)) return false;
  return true;
}

template <class T, class F>
bool mxk_containsObjectMatchingPredicate(const std::vector<T>& array, F&& predicate) {
  for (const auto& element : array)
    if (predicate(element)) return true;
  return false;
}

// Every element (a shared pointer) is a U or a subclass of U.
template <class U, class T>
bool mxk_allAreKindOfClass(const std::vector<std::shared_ptr<T>>& array) {
  for (const auto& element : array)
    if (!std::dynamic_pointer_cast<U>(element)) return false;
  return true;
}

template <class T, class F>
std::vector<T> mxk_filterUsingBlock(const std::vector<T>& array, F&& predicate) {
  std::vector<T> result;
  for (const auto& element : array)
    if (predicate(element)) result.push_back(element);
  return result;
}

// The set of the non-missing results.
template <class R, class T, class F, class Hash = std::hash<R>>
std::unordered_set<R, Hash> mxk_mapToSetUsingBlock(const std::vector<T>& array, F&& transform) {
  std::unordered_set<R, Hash> result;
  result.reserve(array.size() + array.size() / 2);
  for (const auto& element : array)
    if (std::optional<R> r = transform(element)) result.insert(std::move(*r));
  return result;
}

template <class T, class A, class F>
A mxk_reduceWithInitialResult(const std::vector<T>& array, A initial, F&& reducer) {
  for (const auto& element : array) initial = reducer(std::move(initial), element);
  return initial;
}

template <class T, class F>
bool mxk_isEqualToArrayWithEqualityPredicate(const std::vector<T>& array, const std::vector<T>& other, F&& equal) {
  if (array.size() != other.size()) return false;
  if (&array == &other) return true;
  for (std::size_t i = 0; i < array.size(); ++i)
    if (!equal(array[i], other[i])) return false;
  return true;
}

namespace mxk_detail {
// A missing generator (nullptr) stands for the element itself.
template <class R, class F, class E>
R generate(F& generator, const E& element) {
  if constexpr (std::is_null_pointer_v<std::decay_t<F>>) return R(element);
  else return R(generator(element));
}
}  // namespace mxk_detail

// One entry per element of any collection (arrays, sets), in its order; a
// later element with the same key replaces the earlier one; a missing value
// (empty optional) removes the key. Either generator may be nullptr: the key
// or the value is then the element itself.
template <class K, class V, class Collection, class KeyF, class ValueF>
std::map<K, V> mxk_dictionaryUsingKeyGeneratorValueGenerator(const Collection& collection, KeyF&& key,
                                                             ValueF&& value) {
  std::map<K, V> result;
  for (const auto& element : collection) {
    K k = mxk_detail::generate<K>(key, element);
    std::optional<V> v = mxk_detail::generate<std::optional<V>>(value, element);
    if (v) result.insert_or_assign(std::move(k), std::move(*v));
    else result.erase(k);
  }
  return result;
}

// Each key with the values of its elements, in element order. Either
// generator may be nullptr (the element itself): without both, equal
// elements are grouped under themselves.
template <class K, class V, class Collection, class KeyF, class ValueF>
std::map<K, std::vector<V>> mxk_partitionUsingKeyGeneratorValueGenerator(const Collection& collection, KeyF&& key,
                                                                         ValueF&& value) {
  std::map<K, std::vector<V>> result;
  for (const auto& element : collection)
    result[mxk_detail::generate<K>(key, element)].push_back(mxk_detail::generate<V>(value, element));
  return result;
}
template <class T>
std::map<T, std::vector<T>> mxk_partition(const std::vector<T>& array) {
  return mxk_partitionUsingKeyGeneratorValueGenerator<T, T>(array, nullptr, nullptr);
}

// Indexes out of range are fatal.
template <class T>
std::vector<T> mxk_removingObjectAtIndex(const std::vector<T>& array, std::size_t index) {
  PF_ASSERT(index < array.size(), "Index %zu beyond bounds [0 .. %zu)", index, array.size());
  std::vector<T> result = array;
  result.erase(result.begin() + static_cast<std::ptrdiff_t>(index));
  return result;
}
template <class T>
std::vector<T> mxk_insertingObjectAtIndex(const std::vector<T>& array, T object, std::size_t index) {
  PF_ASSERT(index <= array.size(), "Index %zu beyond bounds [0 .. %zu]", index, array.size());
  std::vector<T> result = array;
  result.insert(result.begin() + static_cast<std::ptrdiff_t>(index), std::move(object));
  return result;
}
// `to` counts in the array after the removal.
template <class T>
std::vector<T> mxk_movingObjectAtIndexToIndex(const std::vector<T>& array, std::size_t from, std::size_t to) {
  T moved = array.at(from);
  return mxk_insertingObjectAtIndex(mxk_removingObjectAtIndex(array, from), std::move(moved), to);
}

template <class T>
std::vector<std::vector<T>> mxk_arrayBySplittingIntoChunksWithSize(const std::vector<T>& array, std::size_t size) {
  PF_ASSERT(size != 0, "Cannot split an array into chunks of size 0");
  std::vector<std::vector<T>> chunks;
  for (std::size_t at = 0; at < array.size(); at += size)
    chunks.emplace_back(array.begin() + static_cast<std::ptrdiff_t>(at),
                        array.begin() + static_cast<std::ptrdiff_t>(std::min(array.size(), at + size)));
  return chunks;
}

// The next objects of `next` (which answers an empty optional once
// exhausted), at most `maximumSize`; nothing when exhausted at once.
template <class T, class Next>
std::optional<std::vector<T>> mxk_arrayByCollectingObjectsFromEnumeratorMaximumSize(Next&& next, std::size_t maximumSize) {
  std::vector<T> result;
  while (result.size() < maximumSize) {
    std::optional<T> object = next();
    if (!object) break;
    result.push_back(std::move(*object));
  }
  if (result.empty()) return std::nullopt;
  return result;
}

template <class T>
std::size_t mxk_numberOfChunksWithSize(const std::vector<T>& array, std::size_t size) {
  if (size == 0) return array.empty() ? 0 : 1;
  return array.size() / size + (array.size() % size ? 1 : 0);
}

// Mutable arrays. Popping an empty array is fatal.
template <class T>
T mxk_popFromBack(std::vector<T>& array) {
  PF_ASSERT(!array.empty(), "mxk_popFromBack on an empty array");
  T last = std::move(array.back());
  array.pop_back();
  return last;
}
// Evaluates every element first, then removes the matching ones.
template <class T, class F>
void mxk_removeObjectsMatchingCondition(std::vector<T>& array, F&& predicate) {
  std::vector<bool> remove;
  remove.reserve(array.size());
  for (const auto& element : array) remove.push_back(predicate(element));
  std::size_t i = 0;
  std::erase_if(array, [&](const T&) { return remove[i++]; });
}
template <class T>
void mxk_addOptionalObject(std::vector<T>& array, std::optional<T> object) {
  if (object) array.push_back(std::move(*object));
}
template <class T>
void mxk_addOptionalObject(std::vector<std::shared_ptr<T>>& array, std::shared_ptr<T> object) {
  if (object) array.push_back(std::move(object));
}
