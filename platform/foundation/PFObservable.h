#pragma once
// Key-value observation. A class derives from PFObservable (next to PFObject),
// announces changes in its setters, answers valueForKey for its observable
// keys and names the keys its derived keys depend on. Observers register a
// callback per key and keep the returned token; releasing or cancelling it
// ends the observation.
//
// Delivery is synchronous on the thread that announces the change, in the
// order observers registered. Registration and removal are safe from any
// thread and during delivery: an observer removed during a delivery is not
// called after its removal. The observed object may go away while tokens
// are still held.
//
// - Setters announce with willChangeValueForKey/didChangeValueForKey or
//   setValueAnnouncing(key, member, value); ordered to-many changes with
//   will/didChangeValuesAtIndexesForKey. valueForKey is read only when an
//   observer asked for old or new values. Options are a stable bit mask
//   (New 1, Old 2, Initial 4, Prior 8) so helpers can pass them on.
// - The registry lives in a shared_ptr owned by the object; tokens hold it
//   weakly. A mutex guards registration; delivery snapshots the observers,
//   reads every value before the first callback and runs with no lock held.
//   After the first callback the object is never touched again (a callback
//   may release it).
// - Dependent keys: the transitive set of affecting keys is asked once per
//   observed key, at its first registration; cycles end. A change of an
//   affecting key reaches dependents with the dependent's own old and new
//   values.
// - Nested will/did pairs for one key match last-in first-out per thread; a
//   did with no open will is delivered without an old value.
// - Key paths through nested objects ("a.b") are not supported: a class that
//   needs one observes the inner object and announces its own key.

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFKeyValueChange.h"

class PFObservable {
 public:
  using Observer = std::function<void(const PFKeyValueChange& change)>;

  PFObservable();
  virtual ~PFObservable();
  PFObservable(const PFObservable&) = delete;
  PFObservable& operator=(const PFObservable&) = delete;

  [[nodiscard]] PFCancelableRef addObserver(std::string key, PFKeyValueObservingOptions options, Observer observer);

  // The current value of an observable key; null for keys a class does not know.
  virtual PFValue valueForKey(std::string_view key) const;
  // The keys whose changes also change `key` (a derived key). Asked once per
  // key, when the first observer of that key registers; dependencies chain.
  virtual std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const;

  // Bracket a change of the whole value of `key`. Pairs may nest; each did
  // closes the latest open will for the same key.
  void willChangeValueForKey(std::string_view key);
  void didChangeValueForKey(std::string_view key);
  // Bracket an ordered to-many change at `indexes` (indexes into the array
  // before the change for a removal, after it for an insertion).
  void willChangeValuesAtIndexesForKey(PFKeyValueChangeKind kind, const PFIndexSet& indexes, std::string_view key);
  void didChangeValuesAtIndexesForKey(PFKeyValueChangeKind kind, const PFIndexSet& indexes, std::string_view key);

  bool hasObserversForKey(std::string_view key) const;

 protected:
  // A setter in one line: announces the change of `key` around the assignment.
  template <class T, class U>
  void setValueAnnouncing(std::string_view key, T& member, U&& newValue) {
    willChangeValueForKey(key);
    member = std::forward<U>(newValue);
    didChangeValueForKey(key);
  }

 private:
  struct Registry;
  void willChange(PFKeyValueChangeKind kind, const PFIndexSet* indexes, std::string_view key);
  void didChange(PFKeyValueChangeKind kind, const PFIndexSet* indexes, std::string_view key);

  std::shared_ptr<Registry> registry_;
};
