/*
 * Builds sets in which an object's address is the table key and a strong reference the value, so
 * membership never consults the objects' own equality. The operations that return a set fill a new
 * one and leave their inputs unchanged.
 */
#include "MentorixKit/core/collections/MXKPointerSet.h"

#include <typeinfo>

std::shared_ptr<MXKPointerSet> MXKPointerSet::setWithArray(const std::vector<PFObjectRef>& array) {
  auto set = std::make_shared<MXKPointerSet>();
  set->addObjectsFromArray(array);
  return set;
}

std::shared_ptr<MXKPointerSet> MXKPointerSet::setWithSet(const MXKPointerSet& set) {
  return setWithArray(set.allObjects());
}

void MXKPointerSet::addObject(const PFObjectRef& object) {
  // Adding a member twice changes nothing, since emplace keeps the entry already there.
  if (object) members_.emplace(object.get(), object);
}

void MXKPointerSet::addObjectsFromArray(const std::vector<PFObjectRef>& array) {
  for (const auto& object : array) addObject(object);
}

bool MXKPointerSet::isSubsetOfSet(const MXKPointerSet& other) const {
  for (const auto& [key, object] : members_)
    if (!other.containsObject(key)) return false;
  return true;
}

std::vector<PFObjectRef> MXKPointerSet::allObjects() const {
  std::vector<PFObjectRef> result;
  result.reserve(members_.size());
  for (const auto& [key, object] : members_) result.push_back(object);
  return result;
}

std::shared_ptr<MXKPointerSet> MXKPointerSet::setByIntersectingSet(const MXKPointerSet& other) const {
  auto result = std::make_shared<MXKPointerSet>();
  for (const auto& [key, object] : members_)
    if (other.containsObject(key)) result->addObject(object);
  return result;
}

bool MXKPointerSet::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  const auto* set = dynamic_cast<const MXKPointerSet*>(&other);
  // Members are distinct, so equal sizes plus one-way containment prove that both sets hold the
  // same objects.
  return set && set->members_.size() == members_.size() && isSubsetOfSet(*set);
}

std::size_t MXKPointerSet::hash() const {
  std::size_t h = members_.size();
  // XOR gives the same result in any order, which equal sets need because their tables may iterate
  // differently.
  for (const auto& [key, object] : members_) h ^= std::hash<const void*>()(key);
  return h;
}
