/*
 * Holds objects in a table from address to strong reference, so lookups need only a bare pointer
 * while the set keeps its members alive. Combining operations work on a fresh set rather than this
 * one, and the small iterator hides the address half of each entry, so loops see plain object
 * references.
 */
#pragma once
// A set whose members are compared and hashed by identity (address), held
// strongly. Iteration order is unspecified.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/foundation/PFObject.h"

class MXKPointerSet : public PFObject {
  using Table = std::unordered_map<const PFObject*, PFObjectRef>;

 public:
  MXKPointerSet() = default;
  static std::shared_ptr<MXKPointerSet> setWithArray(const std::vector<PFObjectRef>& array);
  static std::shared_ptr<MXKPointerSet> setWithSet(const MXKPointerSet& set);

  void addObject(const PFObjectRef& object);
  void addObjectsFromArray(const std::vector<PFObjectRef>& array);
  // The pointer serves only as a lookup key and is not dereferenced here; an address that is not a
  // member is ignored.
  void removeObject(const PFObject* object) { members_.erase(object); }
  void removeObject(const PFObjectRef& object) { removeObject(object.get()); }
  void removeAllObjects() { members_.clear(); }

  bool containsObject(const PFObject* object) const { return members_.count(object) != 0; }
  bool containsObject(const PFObjectRef& object) const { return containsObject(object.get()); }
  bool isSubsetOfSet(const MXKPointerSet& other) const;
  std::int64_t count() const { return static_cast<std::int64_t>(members_.size()); }
  std::vector<PFObjectRef> allObjects() const;

  // A copy without every object listed in `collection` (anything iterable
  // that yields object pointers: another pointer set, a vector ...).
  template <class Collection>
  std::shared_ptr<MXKPointerSet> setBySubtractingSet(const Collection& collection) const {
    // Only the copy shrinks, so passing this very set as the collection does not disturb the loop
    // and yields an empty set.
    auto result = setWithSet(*this);
    for (const auto& object : collection) result->removeObject(object);
    return result;
  }
  std::shared_ptr<MXKPointerSet> setByIntersectingSet(const MXKPointerSet& other) const;

  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;

  // Iterates the members.
  class const_iterator {
   public:
    explicit const_iterator(Table::const_iterator it) : it_(it) {}
    const PFObjectRef& operator*() const { return it_->second; }
    const_iterator& operator++() {
      ++it_;
      return *this;
    }
    // Range-based for needs !=, which C++20 derives from this operator.
    bool operator==(const const_iterator& other) const { return it_ == other.it_; }

   private:
    Table::const_iterator it_;
  };
  // Adding a member may rehash the table and invalidate iterators, so a loop over the set must not
  // add to it.
  const_iterator begin() const { return const_iterator(members_.begin()); }
  const_iterator end() const { return const_iterator(members_.end()); }

 private:
  // Each key is the address of the object its own entry holds; that reference keeps the address
  // from being reused while the entry exists.
  Table members_;
};
