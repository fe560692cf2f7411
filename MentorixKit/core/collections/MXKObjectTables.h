#pragma once
// Small tables of objects that hold their members strongly or weakly, in the
// order they were added. Members and keys are told apart by identity (the
// object, never an equal one), so a new object at a freed address is never
// taken for a member that is gone. A weakly held member that is released
// drops out of every listing; its slot is reclaimed by `mxk_refresh` (map
// tables) or the next change.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

enum class MXKTableReference { Strong, Weak };

namespace mxk_detail {
// One reference, strong or weak as the table says.
template <class T>
class TableReference {
 public:
  TableReference(const std::shared_ptr<T>& object, MXKTableReference kind)
      : weak_(object), strong_(kind == MXKTableReference::Strong ? object : nullptr) {}
  std::shared_ptr<T> lock() const { return strong_ ? strong_ : weak_.lock(); }
  bool refersTo(const std::shared_ptr<T>& object) const {
    return !weak_.owner_before(object) && !object.owner_before(weak_) && lock() != nullptr;
  }
  bool expired() const { return !strong_ && weak_.expired(); }

 private:
  std::weak_ptr<T> weak_;
  std::shared_ptr<T> strong_;
};
}  // namespace mxk_detail

template <class T>
class MXKHashTable {
 public:
  explicit MXKHashTable(MXKTableReference members = MXKTableReference::Strong) : kind_(members) {}

  void addObject(const std::shared_ptr<T>& object) {
    if (!object || containsObject(object)) return;
    purge();
    members_.emplace_back(object, kind_);
  }
  void removeObject(const std::shared_ptr<T>& object) {
    members_.erase(std::remove_if(members_.begin(), members_.end(),
                                  [&](const auto& member) { return member.refersTo(object) || member.expired(); }),
                   members_.end());
  }
  bool containsObject(const std::shared_ptr<T>& object) const {
    return std::any_of(members_.begin(), members_.end(), [&](const auto& member) { return member.refersTo(object); });
  }
  // The members still alive, in the order they were added.
  std::vector<std::shared_ptr<T>> allObjects() const {
    std::vector<std::shared_ptr<T>> objects;
    for (const auto& member : members_)
      if (auto object = member.lock()) objects.push_back(std::move(object));
    return objects;
  }
  std::size_t count() const {
    return static_cast<std::size_t>(
        std::count_if(members_.begin(), members_.end(), [](const auto& member) { return !member.expired(); }));
  }

 private:
  void purge() {
    members_.erase(std::remove_if(members_.begin(), members_.end(), [](const auto& m) { return m.expired(); }),
                   members_.end());
  }
  MXKTableReference kind_;
  std::vector<mxk_detail::TableReference<T>> members_;
};

template <class K, class V>
class MXKMapTable {
 public:
  MXKMapTable(MXKTableReference keys, MXKTableReference values) : keyKind_(keys), valueKind_(values) {}

  std::shared_ptr<V> objectForKey(const std::shared_ptr<K>& key) const {
    for (const auto& entry : entries_)
      if (entry.key.refersTo(key)) return entry.value.lock();
    return nullptr;
  }
  // Storing nothing removes the entry.
  void setObjectForKey(const std::shared_ptr<V>& value, const std::shared_ptr<K>& key) {
    if (!key) return;
    removeObjectForKey(key);
    if (value) entries_.push_back({{key, keyKind_}, {value, valueKind_}});
  }
  void removeObjectForKey(const std::shared_ptr<K>& key) {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [&](const Entry& entry) { return entry.key.refersTo(key); }),
                   entries_.end());
  }
  // Entries held, counting those whose weakly held key or value is gone until
  // the table is refreshed.
  std::size_t count() const { return entries_.size(); }

  // The entries whose key and value are both alive, in the order stored.
  template <class F>
  void forEachLiveEntry(F&& visit) const {
    for (const auto& entry : entries_) {
      auto key = entry.key.lock();
      auto value = entry.value.lock();
      if (key && value) visit(key, value);
    }
  }
  // Drops the entries whose weakly held key or value is gone.
  void purge() {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [](const Entry& entry) { return entry.key.expired() || entry.value.expired(); }),
                   entries_.end());
  }

 private:
  struct Entry {
    mxk_detail::TableReference<K> key;
    mxk_detail::TableReference<V> value;
  };
  MXKTableReference keyKind_, valueKind_;
  std::vector<Entry> entries_;
};

// Adds every element in order.
template <class T>
void mxk_addObjectsFromArray(MXKHashTable<T>& table, const std::vector<std::shared_ptr<T>>& array) {
  for (const auto& object : array) table.addObject(object);
}

template <class K, class V>
std::vector<std::shared_ptr<K>> mxk_allKeys(const MXKMapTable<K, V>& table) {
  std::vector<std::shared_ptr<K>> keys;
  table.forEachLiveEntry([&](const auto& key, const auto&) { keys.push_back(key); });
  return keys;
}

template <class K, class V>
std::vector<std::shared_ptr<V>> mxk_allValues(const MXKMapTable<K, V>& table) {
  std::vector<std::shared_ptr<V>> values;
  table.forEachLiveEntry([&](const auto&, const auto& value) { values.push_back(value); });
  return values;
}

// Purges the entries whose weakly held keys or values are gone.
template <class K, class V>
void mxk_refresh(MXKMapTable<K, V>& table) {
  table.purge();
}
