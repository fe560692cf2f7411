#pragma once
// A dictionary whose keys are objects compared by isEqual/hash (course
// identifiers, student-device pairs), as several payloads carry.

#include <cstddef>
#include <memory>
#include <unordered_map>

#include "platform/foundation/PFObject.h"

struct MXKObjectKeyHash {
  std::size_t operator()(const std::shared_ptr<const PFObject>& key) const { return key ? key->hash() : 0; }
};

struct MXKObjectKeyEqual {
  bool operator()(const std::shared_ptr<const PFObject>& a, const std::shared_ptr<const PFObject>& b) const {
    return PFObjectsEqual(a, b);
  }
};

template <class Key, class Value>
using MXKObjectKeyedDictionary =
    std::unordered_map<std::shared_ptr<Key>, std::shared_ptr<Value>, MXKObjectKeyHash, MXKObjectKeyEqual>;
