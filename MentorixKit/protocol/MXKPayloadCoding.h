#pragma once
// How payload fields are written and read: every field under its own name;
// booleans and integers as number objects (never native entries); objects and
// collections through allow-lists naming their classes. A missing or null
// entry reads as null, NO or 0; a value of another class fails the decode
// through the coder's error.
//
// A dictionary keyed by objects is written under its key as one array that
// alternates key and value (the archive's dictionaries take string keys
// only); reading admits exactly the key class and the value class, in place.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "MentorixKit/protocol/MXKObjectKeyedDictionary.h"
#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFURL.h"
#include "platform/foundation/PFUUID.h"
#include "platform/foundation/PFValue.h"

namespace MXKPayloadCoding {

template <class T>
std::string classNameOf() {
  return PFDemangle(typeid(T).name());
}

// Records that the entry under `key` is not of the field's shape.
void failMalformed(PFCoder& coder, std::string_view key, std::string_view what);

void encodeBool(PFCoder& coder, bool value, std::string_view key);
bool decodeBool(PFCoder& coder, std::string_view key);
void encodeInt64(PFCoder& coder, std::int64_t value, std::string_view key);
std::int64_t decodeInt64(PFCoder& coder, std::string_view key);
// Number objects hold signed 64-bit integers: an unsigned value travels as
// the signed integer of the same bits and reads back unchanged.
void encodeUInt64(PFCoder& coder, std::uint64_t value, std::string_view key);
std::uint64_t decodeUInt64(PFCoder& coder, std::string_view key);
// An optional number: absent stays absent (not 0).
void encodeOptionalInt64(PFCoder& coder, const std::optional<std::int64_t>& value, std::string_view key);
std::optional<std::int64_t> decodeOptionalInt64(PFCoder& coder, std::string_view key);

void encodeString(PFCoder& coder, const std::optional<std::string>& value, std::string_view key);
void encodeUUID(PFCoder& coder, const std::optional<PFUUID>& value, std::string_view key);
void encodeURL(PFCoder& coder, const std::optional<PFURL>& value, std::string_view key);

void encodeStringArray(PFCoder& coder, const std::optional<std::vector<std::string>>& value, std::string_view key);
std::optional<std::vector<std::string>> decodeStringArray(PFCoder& coder, std::string_view key);
void encodeURLArray(PFCoder& coder, const std::optional<std::vector<PFURL>>& value, std::string_view key);
std::optional<std::vector<PFURL>> decodeURLArray(PFCoder& coder, std::string_view key);
void encodeUUIDSet(PFCoder& coder, const std::optional<std::set<PFUUID>>& value, std::string_view key);
std::optional<std::set<PFUUID>> decodeUUIDSet(PFCoder& coder, std::string_view key);

template <class T>
void encodeObjectArray(PFCoder& coder, const std::optional<std::vector<std::shared_ptr<T>>>& value,
                       std::string_view key) {
  if (!value) return coder.encodeValue(PFValue(), key);
  PFValue::Array array;
  array.reserve(value->size());
  for (const auto& object : *value) array.emplace_back(std::shared_ptr<PFObject>(object));
  coder.encodeValue(PFValue(std::move(array)), key);
}

template <class T>
std::optional<std::vector<std::shared_ptr<T>>> decodeObjectArray(PFCoder& coder, std::string_view key) {
  auto array = coder.decodeArrayOfClasses({classNameOf<T>()}, key);
  if (!array || coder.error()) return std::nullopt;
  std::vector<std::shared_ptr<T>> objects;
  objects.reserve(array->size());
  for (const PFValue& member : *array) {
    auto object = member.template objectAs<T>();
    if (!object) {
      failMalformed(coder, key, "an array member of another class");
      return std::nullopt;
    }
    objects.push_back(std::move(object));
  }
  return objects;
}

// A set of objects travels as the archive's set (members unique by isEqual).
template <class T>
void encodeObjectSet(PFCoder& coder, const std::optional<std::vector<std::shared_ptr<T>>>& value,
                     std::string_view key) {
  if (!value) return coder.encodeValue(PFValue(), key);
  std::vector<PFValue> members;
  members.reserve(value->size());
  for (const auto& object : *value) members.emplace_back(std::shared_ptr<PFObject>(object));
  coder.encodeValue(PFValue::makeSet(std::move(members)), key);
}

template <class T>
std::optional<std::vector<std::shared_ptr<T>>> decodeObjectSet(PFCoder& coder, std::string_view key) {
  auto set = coder.decodeSetOfClasses({classNameOf<T>()}, key);
  if (!set || coder.error()) return std::nullopt;
  std::vector<std::shared_ptr<T>> objects;
  objects.reserve(set->members.size());
  for (const PFValue& member : set->members) {
    auto object = member.template objectAs<T>();
    if (!object) {
      failMalformed(coder, key, "a set member of another class");
      return std::nullopt;
    }
    objects.push_back(std::move(object));
  }
  return objects;
}

template <class T>
void encodeStringKeyedDictionary(PFCoder& coder, const std::optional<std::map<std::string, std::shared_ptr<T>>>& value,
                                 std::string_view key) {
  if (!value) return coder.encodeValue(PFValue(), key);
  PFValue::Dictionary dictionary;
  for (const auto& [name, object] : *value) dictionary.emplace(name, std::shared_ptr<PFObject>(object));
  coder.encodeValue(PFValue(std::move(dictionary)), key);
}

template <class T>
std::optional<std::map<std::string, std::shared_ptr<T>>> decodeStringKeyedDictionary(PFCoder& coder,
                                                                                     std::string_view key) {
  auto dictionary = coder.decodeDictionaryOfClasses({classNameOf<T>()}, key);
  if (!dictionary || coder.error()) return std::nullopt;
  std::map<std::string, std::shared_ptr<T>> objects;
  for (const auto& [name, member] : *dictionary) {
    auto object = member.template objectAs<T>();
    if (!object) {
      failMalformed(coder, key, "a dictionary value of another class");
      return std::nullopt;
    }
    objects.emplace(name, std::move(object));
  }
  return objects;
}

template <class K, class V>
void encodeObjectKeyedDictionary(PFCoder& coder, const std::optional<MXKObjectKeyedDictionary<K, V>>& value,
                                 std::string_view key) {
  if (!value) return coder.encodeValue(PFValue(), key);
  PFValue::Array alternating;
  alternating.reserve(value->size() * 2);
  for (const auto& [k, v] : *value) {
    alternating.emplace_back(std::shared_ptr<PFObject>(k));
    alternating.emplace_back(std::shared_ptr<PFObject>(v));
  }
  coder.encodeValue(PFValue(std::move(alternating)), key);
}

template <class K, class V>
std::optional<MXKObjectKeyedDictionary<K, V>> decodeObjectKeyedDictionary(PFCoder& coder, std::string_view key) {
  auto array = coder.decodeArrayOfClasses({classNameOf<K>(), classNameOf<V>()}, key);
  if (!array || coder.error()) return std::nullopt;
  if (array->size() % 2 != 0) {
    failMalformed(coder, key, "a key without a value");
    return std::nullopt;
  }
  MXKObjectKeyedDictionary<K, V> dictionary;
  for (std::size_t i = 0; i < array->size(); i += 2) {
    auto k = (*array)[i].template objectAs<K>();
    auto v = (*array)[i + 1].template objectAs<V>();
    if (!k || !v) {
      failMalformed(coder, key, "a key or value of another class");
      return std::nullopt;
    }
    dictionary.insert_or_assign(std::move(k), std::move(v));
  }
  return dictionary;
}

}  // namespace MXKPayloadCoding
