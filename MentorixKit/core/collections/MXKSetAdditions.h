#pragma once
// Operations on sets (any std set type: std::set, std::unordered_set ...).

#include <cstddef>
#include <map>
#include <optional>
#include <random>
#include <vector>

#include "MentorixKit/core/collections/MXKArrayAdditions.h"
#include "platform/foundation/PFComparisonResult.h"

template <class Set, class F>
bool mxk_allMatchCondition(const Set& set, F&& predicate) {
  bool stop = false;
  for (auto it = set.begin(); it != set.end() && !stop; ++it)
    if (!predicate(*it, stop)) return false;
  return true;
}

// mxk_dictionaryUsingKeyGeneratorValueGenerator takes sets as well as arrays
// (MXKArrayAdditions.h), members in the set's order.

template <class Set>
Set mxk_setByIntersectingSet(const Set& set, const Set& other) {
  Set result;
  for (const auto& member : set)
    if (other.count(member)) result.insert(member);
  return result;
}

template <class Set, class T>
Set mxk_setByRemovingObjectsFromArray(const Set& set, const std::vector<T>& array) {
  Set result = set;
  for (const auto& element : array) result.erase(element);
  return result;
}

// The members sorted with the comparator and grouped into sets of members
// that compare the same, in ascending order.
template <class Set, class Compare>
std::vector<Set> mxk_sortedIntoEquivalenceClassesUsingComparator(const Set& set, Compare&& compare) {
  std::vector<typename Set::value_type> sorted(set.begin(), set.end());
  std::stable_sort(sorted.begin(), sorted.end(),
                   [&](const auto& a, const auto& b) { return compare(a, b) == PFComparisonResult::Ascending; });
  std::vector<Set> classes;
  Set group;
  for (const auto& member : sorted) {
    if (!group.empty() && compare(member, *group.begin()) != PFComparisonResult::Same) {
      classes.push_back(std::move(group));
      group = Set();
    }
    group.insert(member);
  }
  if (!group.empty()) classes.push_back(std::move(group));
  return classes;
}

// A member chosen uniformly; nothing for an empty set.
template <class Set>
std::optional<typename Set::value_type> mxk_randomObject(const Set& set) {
  if (set.empty()) return std::nullopt;
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> position(0, set.size() - 1);
  auto it = set.begin();
  std::advance(it, position(generator));
  return *it;
}
