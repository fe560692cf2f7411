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
