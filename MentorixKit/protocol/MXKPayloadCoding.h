#pragma once
// The payload field coding (platform/foundation/PFFieldCoding.h) plus the one
// field shape that belongs to MentorixKit: a dictionary keyed by objects,
// written under its key as one array that alternates key and value (the
// archive's dictionaries take string keys only); reading admits exactly the
// key class and the value class, in place.

#include <memory>
#include <optional>
#include <string_view>

#include "MentorixKit/protocol/MXKObjectKeyedDictionary.h"
#include "platform/foundation/PFFieldCoding.h"

template <class K, class V>
struct PFFieldCoding<std::optional<MXKObjectKeyedDictionary<K, V>>> {
  using Dictionary = std::optional<MXKObjectKeyedDictionary<K, V>>;
  static PFValue value(const Dictionary& v) {
    if (!v) return PFValue();
    PFValue::Array alternating;
    alternating.reserve(v->size() * 2);
    for (const auto& [key, value] : *v) {
      alternating.emplace_back(pf_fields::asObject(key));
      alternating.emplace_back(pf_fields::asObject(value));
    }
    return PFValue(std::move(alternating));
  }
  static Dictionary read(PFCoder& coder, std::string_view key, const PFFieldReadContext&) {
    auto array = coder.decodeArrayOfClasses({pf_fields::classNameOf<K>(), pf_fields::classNameOf<V>()}, key);
    if (!array || coder.error()) return std::nullopt;
    if (array->size() % 2 != 0) {
      PFFieldFailMalformed(coder, key, "a key without a value");
      return std::nullopt;
    }
    MXKObjectKeyedDictionary<K, V> dictionary;
    for (std::size_t i = 0; i < array->size(); i += 2) {
      auto k = (*array)[i].template objectAs<K>();
      auto v = (*array)[i + 1].template objectAs<V>();
      if (!k || !v) {
        PFFieldFailMalformed(coder, key, "a key or value of another class");
        return std::nullopt;
      }
      dictionary.insert_or_assign(std::move(k), std::move(v));
    }
    return dictionary;
  }
};
