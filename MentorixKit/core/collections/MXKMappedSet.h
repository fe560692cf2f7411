/*
 * Feeds each new source list through updateWithObjects, which drops departed identifiers, then
 * updates or lifts the rest. The per-identifier map is the working state; mappedObjects is a list
 * derived from it, without equal duplicates and in identifier order when rebuilt. Set the handlers
 * before the first update, since changing them does not rework existing entries.
 */
#pragma once
// Keeps one derived (lifted) object per identifier of a changing list of
// source objects, reusing or updating the derived object while its identifier
// stays. `Source` answers `identifier()` (a value usable as a map key);
// `Mapped` is a PFObject type. Observers of "mappedObjects" hear only real
// changes (by value equality).

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFObservable.h"

template <class Source, class Mapped = Source>
class MXKMappedSet : public PFObject, public PFObservable {
 public:
  using SourceRef = std::shared_ptr<Source>;
  using MappedRef = std::shared_ptr<Mapped>;
  using Identifier = std::decay_t<decltype(std::declval<const Source&>().identifier())>;
  using LiftHandler = std::function<MappedRef(const SourceRef&)>;
  using UpdateHandler = std::function<MappedRef(const SourceRef&, const MappedRef&)>;

  MXKMappedSet() = default;
  static std::shared_ptr<MXKMappedSet> setWithLiftHandler(LiftHandler liftHandler) {
    auto set = std::make_shared<MXKMappedSet>();
    set->liftHandler_ = std::move(liftHandler);
    return set;
  }

  const std::vector<SourceRef>& objects() const { return objects_; }
  const std::vector<MappedRef>& mappedObjects() const { return mappedObjects_; }
  void setLiftHandler(LiftHandler handler) { liftHandler_ = std::move(handler); }
  void setUpdateHandler(UpdateHandler handler) { updateHandler_ = std::move(handler); }

  MappedRef mappedObjectForIdentifier(const Identifier& identifier) const {
    auto it = byIdentifier_.find(identifier);
    return it == byIdentifier_.end() ? nullptr : it->second;
  }

  // Source objects must not be null. Handlers must not call this method again, because the loop
  // holds iterators into the list and the map while they run.
  void updateWithObjects(std::vector<SourceRef> objects) {
    objects_ = std::move(objects);
    std::set<Identifier> identifiers;
    for (const auto& object : objects_) identifiers.insert(object->identifier());
    // Pruning comes first, so an identifier that leaves and returns in a later call is lifted
    // afresh rather than updated.
    std::erase_if(byIdentifier_, [&](const auto& entry) { return identifiers.count(entry.first) == 0; });
    for (const auto& object : objects_) {
      const Identifier identifier = object->identifier();
      auto it = byIdentifier_.find(identifier);
      if (it != byIdentifier_.end()) {
        // Without an update handler the first derived object stays, also when an identifier occurs
        // twice in the list.
        if (!updateHandler_) continue;
        // A null answer removes the entry; a later source object with the same identifier in this
        // list would be lifted again.
        if (MappedRef updated = updateHandler_(object, it->second)) it->second = std::move(updated);
        else byIdentifier_.erase(it);
      } else {
        // A null lift stores nothing, so the next update tries that identifier again.
        MappedRef lifted = liftHandler_ ? liftHandler_(object) : liftSelf(object);
        if (lifted) byIdentifier_.emplace(identifier, std::move(lifted));
      }
    }
    std::vector<MappedRef> all;
    // Two identifiers with equal derived objects give one list member, though
    // mappedObjectForIdentifier still answers for both.
    for (const auto& [identifier, mapped] : byIdentifier_) addUnique(all, mapped);
    // When the members are equal, the old list and its instances stay, even if the map now holds
    // new, equal instances.
    if (!sameMembers(all, mappedObjects_)) {
      willChangeValueForKey("mappedObjects");
      mappedObjects_ = std::move(all);
      didChangeValueForKey("mappedObjects");
    }
  }

 private:
  static MappedRef liftSelf(const SourceRef& object) {
    if constexpr (std::is_convertible_v<SourceRef, MappedRef>) return object;
    else return nullptr;
  }
  static bool containsEqual(const std::vector<MappedRef>& list, const MappedRef& object) {
    for (const auto& m : list)
      if (PFObjectsEqual(m.get(), object.get())) return true;
    return false;
  }
  // Sets by value: equal members count once.
  static void addUnique(std::vector<MappedRef>& list, const MappedRef& object) {
    if (!containsEqual(list, object)) list.push_back(object);
  }
  // Order is ignored: [x, y] matches [y, x]. One direction is enough because both lists hold no
  // equal duplicates and have the same size.
  static bool sameMembers(const std::vector<MappedRef>& a, const std::vector<MappedRef>& b) {
    if (a.size() != b.size()) return false;
    for (const auto& m : a)
      if (!containsEqual(b, m)) return false;
    return true;
  }

  std::vector<SourceRef> objects_;
  std::vector<MappedRef> mappedObjects_;
  std::map<Identifier, MappedRef> byIdentifier_;
  LiftHandler liftHandler_;
  UpdateHandler updateHandler_;
};
