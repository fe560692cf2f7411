#pragma once
// An ordered to-many property whose every change is an indexed insertion,
// removal or replacement announced on its owner, so the owner's observers of
// the key see which rows changed instead of a new whole array. The owner
// holds it as a member, names it with the key and answers valueForKey(key)
// with value() (observers that ask for old or new elements read them there).
//
// Main thread, like the owner's other state. An index outside the array is a
// programming error.

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFIndexSet.h"
#include "platform/foundation/PFObservable.h"
#include "platform/foundation/PFValue.h"

template <class T>
class LSKIndexedArrayProperty {
 public:
  LSKIndexedArrayProperty(PFObservable& owner, std::string key) : owner_(owner), key_(std::move(key)) {}
  LSKIndexedArrayProperty(const LSKIndexedArrayProperty&) = delete;
  LSKIndexedArrayProperty& operator=(const LSKIndexedArrayProperty&) = delete;

  const std::string& key() const { return key_; }
  const std::vector<T>& array() const { return items_; }
  std::size_t count() const { return items_.size(); }
  const T& operator[](std::size_t index) const { return items_.at(index); }

  // `indexes` are positions in the array after the insertion, one per object,
  // the objects in index order.
  void insertObjectsAtIndexes(std::vector<T> objects, const PFIndexSet& indexes) {
    PF_ASSERT(objects.size() == indexes.count(), "%zu objects for %zu indexes", objects.size(), indexes.count());
    if (indexes.empty()) return;
    PF_ASSERT(*indexes.lastIndex() < items_.size() + objects.size(), "Insertion index %zu beyond the %zu %@",
              *indexes.lastIndex(), items_.size() + objects.size(), key_);
    owner_.willChangeValuesAtIndexesForKey(PFKeyValueChangeKind::Insertion, indexes, key_);
    auto object = objects.begin();
    for (std::size_t i : indexes) items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(i), std::move(*object++));
    owner_.didChangeValuesAtIndexesForKey(PFKeyValueChangeKind::Insertion, indexes, key_);
  }

  void insertObjectAtIndex(T object, std::size_t index) {
    std::vector<T> objects;
    objects.push_back(std::move(object));
    insertObjectsAtIndexes(std::move(objects), PFIndexSet(index));
  }

  // `indexes` are positions in the array before the removal.
  void removeObjectsAtIndexes(const PFIndexSet& indexes) {
    if (indexes.empty()) return;
    PF_ASSERT(*indexes.lastIndex() < items_.size(), "Removal index %zu beyond the %zu %@", *indexes.lastIndex(),
              items_.size(), key_);
    owner_.willChangeValuesAtIndexesForKey(PFKeyValueChangeKind::Removal, indexes, key_);
    // From the back, so the earlier indexes stay valid.
    for (auto it = indexes.end(); it != indexes.begin();) items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(*--it));
    owner_.didChangeValuesAtIndexesForKey(PFKeyValueChangeKind::Removal, indexes, key_);
  }

  void removeObjectAtIndex(std::size_t index) { removeObjectsAtIndexes(PFIndexSet(index)); }

  // Announced even when `object` is the one already there: the element
  // itself changed.
  void replaceObjectAtIndexWithObject(std::size_t index, T object) {
    PF_ASSERT(index < items_.size(), "Replacement index %zu beyond the %zu %@", index, items_.size(), key_);
    const PFIndexSet at(index);
    owner_.willChangeValuesAtIndexesForKey(PFKeyValueChangeKind::Replacement, at, key_);
    items_[index] = std::move(object);
    owner_.didChangeValuesAtIndexesForKey(PFKeyValueChangeKind::Replacement, at, key_);
  }

  // Moves one element without announcing it: for a move the view has shown
  // already (a row the user dragged). An index past the end is the end.
  void silentlyMoveObjectAtIndexToIndex(std::size_t from, std::size_t to) {
    PF_ASSERT(from < items_.size(), "Move index %zu beyond the %zu %@", from, items_.size(), key_);
    T object = std::move(items_[from]);
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(from));
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(std::min(to, items_.size())), std::move(object));
  }

  // The elements as a value array, for the owner's valueForKey.
  PFValue value() const {
    PFValue::Array values;
    values.reserve(items_.size());
    for (const T& item : items_) values.emplace_back(item);
    return PFValue(std::move(values));
  }

 private:
  PFObservable& owner_;
  std::string key_;
  std::vector<T> items_;
};
