/*
 * Keeps a set of indices as one sorted vector without duplicates. Lookups, insertions and removals
 * rely on that order for their binary searches, and the first and last index are simply the two
 * ends.
 */
#include "platform/foundation/PFIndexSet.h"

#include <algorithm>

PFIndexSet::PFIndexSet(std::initializer_list<std::size_t> indexes) {
  for (std::size_t i : indexes) addIndex(i);
}

// Appends without searching, as successive values already arrive in order.
PFIndexSet PFIndexSet::indexSetWithIndexesInRange(std::size_t location, std::size_t length) {
  PFIndexSet set;
  set.indexes_.reserve(length);
  for (std::size_t i = 0; i < length; ++i) set.indexes_.push_back(location + i);
  return set;
}

// Adding an index that is already there changes nothing.
void PFIndexSet::addIndex(std::size_t index) {
  auto it = std::lower_bound(indexes_.begin(), indexes_.end(), index);
  if (it == indexes_.end() || *it != index) indexes_.insert(it, index);
}

void PFIndexSet::removeIndex(std::size_t index) {
  auto it = std::lower_bound(indexes_.begin(), indexes_.end(), index);
  if (it != indexes_.end() && *it == index) indexes_.erase(it);
}

bool PFIndexSet::containsIndex(std::size_t index) const {
  return std::binary_search(indexes_.begin(), indexes_.end(), index);
}

std::optional<std::size_t> PFIndexSet::firstIndex() const {
  if (indexes_.empty()) return std::nullopt;
  return indexes_.front();
}

std::optional<std::size_t> PFIndexSet::lastIndex() const {
  if (indexes_.empty()) return std::nullopt;
  return indexes_.back();
}

// Joins neighbours into runs: 5, 6, 9 gives "(5-6, 9)", and an empty set "()". j stops at the last
// index of the run that starts at i.
std::string PFIndexSet::description() const {
  std::string out = "(";
  for (std::size_t i = 0; i < indexes_.size();) {
    std::size_t j = i;
    while (j + 1 < indexes_.size() && indexes_[j + 1] == indexes_[j] + 1) ++j;
    if (i > 0) out += ", ";
    out += std::to_string(indexes_[i]);
    if (j > i) {
      out += '-';
      out += std::to_string(indexes_[j]);
    }
    i = j + 1;
  }
  return out + ")";
}
