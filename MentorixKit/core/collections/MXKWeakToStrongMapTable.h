#pragma once
// A map from key objects to values in which the key is not retained and the
// value lives exactly as long as its key: the value is attached to the key
// object itself, under an association key unique to this table. Releasing the
// table leaves the values attached to their keys.

#include <memory>
#include <optional>

#include "platform/foundation/PFObject.h"

// A process-wide unique association key (one counter for every table type).
const void* MXKNextAssociationKey();

template <class Key, class Value>
class MXKWeakToStrongMapTable {
 public:
  MXKWeakToStrongMapTable() : associationKey_(MXKNextAssociationKey()) {}

  std::optional<Value> get(const Key& key) const {
    auto stored = std::static_pointer_cast<Value>(asObject(key).associatedObject(associationKey_));
    if (!stored) return std::nullopt;
    return *stored;
  }
  // Nothing removes the entry.
  void set(const Key& key, std::optional<Value> value) {
    asObject(key).setAssociatedObject(associationKey_,
                                      value ? std::make_shared<Value>(std::move(*value)) : nullptr);
  }
  bool contains(const Key& key) const { return get(key).has_value(); }

 private:
  static const PFObject& asObject(const Key& key) { return static_cast<const PFObject&>(key); }
  // Values outlive their table, so an association key is never reused (a
  // freed address could be): each table takes the next number of a counter.
  const void* associationKey_;
};
