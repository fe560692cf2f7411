/*
 * Tells registered callbacks about changes to named values of an object, including values derived
 * from the changed one. addObserver files a registration by key and records which other keys
 * affect it. willChange finds the interested registrations, captures old values in a frame and
 * sends prior notices; didChange takes that frame back, reads the new values and sends the change.
 * Both copy what they need under the registry mutex and release it before calling valueForKey or
 * an observer, so either may call back into the object. Frames are matched by thread and key, so
 * both calls of a pair belong on one thread.
 */
#include "platform/foundation/PFObservable.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/foundation/PFAssert.h"

namespace {

// Shared by the registry's list, the snapshots of running deliveries and the token. Everything but
// active is const, so a delivery can read it without a lock.
struct Registration {
  Registration(std::string k, PFKeyValueObservingOptions o, PFObservable::Observer obs)
      : key(std::move(k)), options(o), observer(std::move(obs)) {}
  const std::string key;
  const PFKeyValueObservingOptions options;
  const PFObservable::Observer observer;
  std::atomic<bool> active{true};

  bool wants(PFKeyValueObservingOptions option) const { return (options & option) != 0; }
};
using RegistrationRef = std::shared_ptr<Registration>;

// One observed key that a change reaches: the changed key itself, or a key
// that depends on it.
struct Target {
  std::string key;
  bool direct = false;
  std::vector<RegistrationRef> observers;  // a snapshot, in registration order
  std::optional<PFValue> oldValue;

  bool anyWants(PFKeyValueObservingOptions option) const {
    return std::any_of(observers.begin(), observers.end(), [&](const auto& r) { return r->wants(option); });
  }
};

// An open will…/did… bracket: the old values taken before the change.
struct Frame {
  std::thread::id thread;
  std::string key;
  std::vector<std::pair<std::string, std::optional<PFValue>>> oldValues;
};

// Picks the elements at the given positions, so a to-many change carries just what it touched.
// Positions past the end are skipped and a value that is not an array gives an empty array: [a, b,
// c] with {1, 5} gives [b].
PFValue elementsAt(const PFValue& collection, const PFIndexSet& indexes) {
  PFValue::Array out;
  if (const auto* array = collection.arrayValue()) {
    for (std::size_t i : indexes)
      if (i < array->size()) out.push_back((*array)[i]);
  }
  return PFValue(std::move(out));
}

void deliver(const RegistrationRef& r, const PFKeyValueChange& change) {
  // Checked at the last moment: an observer removed by an earlier callback of
  // this same delivery is not called.
  if (r->active.load(std::memory_order_acquire)) r->observer(change);
}

}  // namespace

struct PFObservable::Registry {
  mutable std::mutex mutex;
  // Lets changes of an object nobody observes skip the lock.
  std::atomic<std::size_t> observerCount{0};
  // Counted apart from the observers so that didChange still takes its frame off the list when the
  // last observer left between will and did.
  std::atomic<std::size_t> frameCount{0};
  std::map<std::string, std::vector<RegistrationRef>, std::less<>> observersByKey;
  // Observed key -> every key that affects it, directly or through others.
  std::map<std::string, std::vector<std::string>, std::less<>> affectingKeys;
  // Affecting key -> observed keys depending on it, with their observer counts.
  std::map<std::string, std::map<std::string, std::size_t>, std::less<>> dependents;
  std::vector<Frame> frames;

  // The caller holds the mutex. The direct target comes first and dependents follow in key order;
  // the registration lists are copied, so later additions and removals leave a running delivery's
  // list alone.
  std::vector<Target> targetsLocked(std::string_view key) const {
    std::vector<Target> out;
    if (auto it = observersByKey.find(key); it != observersByKey.end() && !it->second.empty())
      out.push_back({std::string(key), true, it->second, std::nullopt});
    if (auto d = dependents.find(key); d != dependents.end()) {
      for (const auto& [dependent, count] : d->second) {
        if (dependent == key) continue;
        if (auto it = observersByKey.find(dependent); it != observersByKey.end() && !it->second.empty())
          out.push_back({dependent, false, it->second, std::nullopt});
      }
    }
    return out;
  }

  void remove(const RegistrationRef& r) {
    std::lock_guard lock(mutex);
    auto it = observersByKey.find(r->key);
    if (it == observersByKey.end()) return;
    auto& list = it->second;
    auto found = std::find(list.begin(), list.end(), r);
    // A registration that was already removed ends here, which keeps the counts below from
    // dropping twice.
    if (found == list.end()) return;
    list.erase(found);
    if (list.empty()) observersByKey.erase(it);
    observerCount.fetch_sub(1, std::memory_order_relaxed);
    for (const auto& affecting : affectingKeys[r->key]) {
      auto d = dependents.find(affecting);
      if (d == dependents.end()) continue;
      // Counts observers, not keys: with two observers of "total", the entry for "total" under
      // "price" is 2, and the link goes when the second one leaves.
      if (--d->second[r->key] == 0) d->second.erase(r->key);
      if (d->second.empty()) dependents.erase(d);
    }
  }
};

PFObservable::PFObservable() : registry_(std::make_shared<Registry>()) {}
PFObservable::~PFObservable() = default;

PFValue PFObservable::valueForKey(std::string_view) const { return PFValue(); }

std::set<std::string> PFObservable::keyPathsForValuesAffectingKey(std::string_view) const { return {}; }

PFCancelableRef PFObservable::addObserver(std::string key, PFKeyValueObservingOptions options, Observer observer) {
  PF_PARAMETER_ASSERT(observer);
  auto registration = std::make_shared<Registration>(key, options, std::move(observer));
  Registry& registry = *registry_;

  bool known;
  {
    std::lock_guard lock(registry.mutex);
    known = registry.affectingKeys.count(key) != 0;
  }
  if (!known) {
    // Asked outside the lock: it is the class's own code.
    std::vector<std::string> closure;
    // Starting with the key itself ends cycles and keeps it out of its own closure. If "total"
    // depends on "sum" and "sum" on "price", the closure of "total" is {sum, price}, so a change
    // of "price" finds "total" in one lookup.
    std::set<std::string> seen{key};
    std::vector<std::string> work{key};
    while (!work.empty()) {
      const std::string next = std::move(work.back());
      work.pop_back();
      for (const auto& affecting : keyPathsForValuesAffectingKey(next)) {
        if (seen.insert(affecting).second) {
          closure.push_back(affecting);
          work.push_back(affecting);
        }
      }
    }
    std::lock_guard lock(registry.mutex);
    // Another thread may have stored the closure meanwhile; emplace keeps the first one, so the
    // counts added below and those taken off in remove follow the same list.
    registry.affectingKeys.emplace(key, std::move(closure));
  }
  {
    std::lock_guard lock(registry.mutex);
    registry.observersByKey[key].push_back(registration);
    for (const auto& affecting : registry.affectingKeys[key]) ++registry.dependents[affecting][key];
    registry.observerCount.fetch_add(1, std::memory_order_relaxed);
  }

  std::weak_ptr<Registry> weakRegistry = registry_;
  // Clearing active first stops deliveries that work from a snapshot. The registry may be gone by
  // then, in which case there is no list left to remove from.
  auto token = PFMakeCancelable([weakRegistry, registration] {
    registration->active.store(false, std::memory_order_release);
    if (auto r = weakRegistry.lock()) r->remove(registration);
  });

  // Runs after registration but before the caller has the token, so the callback cannot cancel
  // through it yet. The value is filled in only when New was asked for too.
  if (registration->wants(PFKeyValueObservingOptionInitial)) {
    PFKeyValueChange change;
    if (registration->wants(PFKeyValueObservingOptionNew)) change.newValue = valueForKey(key);
    deliver(registration, change);
  }
  return token;
}

bool PFObservable::hasObserversForKey(std::string_view key) const {
  std::lock_guard lock(registry_->mutex);
  auto it = registry_->observersByKey.find(key);
  return it != registry_->observersByKey.end() && !it->second.empty();
}

void PFObservable::willChangeValueForKey(std::string_view key) { willChange(PFKeyValueChangeKind::Setting, nullptr, key); }

void PFObservable::didChangeValueForKey(std::string_view key) { didChange(PFKeyValueChangeKind::Setting, nullptr, key); }

void PFObservable::willChangeValuesAtIndexesForKey(PFKeyValueChangeKind kind, const PFIndexSet& indexes,
                                                   std::string_view key) {
  PF_PARAMETER_ASSERT(kind != PFKeyValueChangeKind::Setting);
  willChange(kind, &indexes, key);
}

void PFObservable::didChangeValuesAtIndexesForKey(PFKeyValueChangeKind kind, const PFIndexSet& indexes,
                                                  std::string_view key) {
  PF_PARAMETER_ASSERT(kind != PFKeyValueChangeKind::Setting);
  didChange(kind, &indexes, key);
}

// After the first callback runs, `this` may have been released by it; from
// then on only the local reference to the registry is touched.
void PFObservable::willChange(PFKeyValueChangeKind kind, const PFIndexSet* indexes, std::string_view key) {
  const std::shared_ptr<Registry> registry = registry_;
  if (registry->observerCount.load(std::memory_order_relaxed) == 0) return;
  std::vector<Target> targets;
  {
    std::lock_guard lock(registry->mutex);
    targets = registry->targetsLocked(key);
  }
  if (targets.empty()) return;

  Frame frame{std::this_thread::get_id(), std::string(key), {}};
  for (auto& t : targets) {
    const bool toMany = t.direct && indexes;
    // An insertion has no old elements at its indexes, so none are read for the changed key
    // itself; its dependents are reported as whole-value settings and still get theirs.
    if (t.anyWants(PFKeyValueObservingOptionOld) && !(toMany && kind == PFKeyValueChangeKind::Insertion)) {
      PFValue value = valueForKey(t.key);
      t.oldValue = toMany ? elementsAt(value, *indexes) : std::move(value);
    }
    frame.oldValues.emplace_back(t.key, t.oldValue);
  }
  {
    std::lock_guard lock(registry->mutex);
    // Stored before the prior callbacks run, because one of them may open a nested bracket on the
    // same key, whose frame has to lie above this one.
    registry->frames.push_back(std::move(frame));
    registry->frameCount.fetch_add(1, std::memory_order_relaxed);
  }

  for (const auto& t : targets) {
    const bool toMany = t.direct && indexes;
    for (const auto& r : t.observers) {
      if (!r->wants(PFKeyValueObservingOptionPrior)) continue;
      PFKeyValueChange change;
      change.kind = toMany ? kind : PFKeyValueChangeKind::Setting;
      if (toMany) change.indexes = *indexes;
      if (r->wants(PFKeyValueObservingOptionOld)) change.oldValue = t.oldValue;
      change.isPrior = true;
      deliver(r, change);
    }
  }
}

void PFObservable::didChange(PFKeyValueChangeKind kind, const PFIndexSet* indexes, std::string_view key) {
  const std::shared_ptr<Registry> registry = registry_;
  if (registry->observerCount.load(std::memory_order_relaxed) == 0 &&
      registry->frameCount.load(std::memory_order_relaxed) == 0)
    return;
  std::optional<Frame> frame;
  std::vector<Target> targets;
  {
    std::lock_guard lock(registry->mutex);
    const auto thread = std::this_thread::get_id();
    for (auto it = registry->frames.rbegin(); it != registry->frames.rend(); ++it) {
      if (it->thread == thread && it->key == key) {
        frame = std::move(*it);
        // For a reverse iterator, next(it).base() is the forward iterator to the same element;
        // it.base() would be the one after it.
        registry->frames.erase(std::next(it).base());
        registry->frameCount.fetch_sub(1, std::memory_order_relaxed);
        break;
      }
    }
    // Looked up again because observers may have come or gone since the will call. Old values are
    // therefore matched by key below, and a target without an entry in the frame has none.
    targets = registry->targetsLocked(key);
  }
  if (targets.empty()) return;

  // Every value is read before any observer runs.
  for (auto& t : targets) {
    if (frame) {
      for (const auto& [k, old] : frame->oldValues)
        if (k == t.key) t.oldValue = old;
    }
  }
  std::vector<std::optional<PFValue>> newValues(targets.size());
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const auto& t = targets[i];
    const bool toMany = t.direct && indexes;
    // A removal leaves nothing new at its indexes: taking index 1 out of [a, b, c] reports old [b]
    // and no new value, while inserting x at 1 into [a, c] reports new [x] and no old one.
    if (!t.anyWants(PFKeyValueObservingOptionNew) || (toMany && kind == PFKeyValueChangeKind::Removal)) continue;
    PFValue value = valueForKey(t.key);
    newValues[i] = toMany ? elementsAt(value, *indexes) : std::move(value);
  }

  for (std::size_t i = 0; i < targets.size(); ++i) {
    const auto& t = targets[i];
    const bool toMany = t.direct && indexes;
    for (const auto& r : t.observers) {
      PFKeyValueChange change;
      change.kind = toMany ? kind : PFKeyValueChangeKind::Setting;
      if (toMany) change.indexes = *indexes;
      // One interested observer is enough to have a value read, yet each observer gets just the
      // ones its own options name.
      if (r->wants(PFKeyValueObservingOptionOld)) change.oldValue = t.oldValue;
      if (r->wants(PFKeyValueObservingOptionNew)) change.newValue = newValues[i];
      deliver(r, change);
    }
  }
}
