/*
 * Moves single values and lists between payload objects and a PFCoder, each under a string key.
 * Scalars are wrapped in a PFValue on write and come back through decodeNumberForKey. Optional
 * values and lists are written only when set. The list readers name the one member class they
 * admit, then copy the matching members into a typed vector.
 */
#pragma once
// How the class-management payloads write their fields: flags and integers
// as number objects, lists as arrays checked member by member on read. Each
// helper reads a missing entry as nothing, NO or 0.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFData.h"
#include "platform/foundation/PFValue.h"

namespace lsk_coding {

inline void encodeFlag(PFCoder& coder, bool value, std::string_view key) { coder.encodeValue(PFValue(value), key); }
// A stored false and a missing entry both come back as false, so a caller cannot tell them apart.
inline bool decodeFlag(PFCoder& coder, std::string_view key) {
  return coder.decodeNumberForKey(key).boolValue().value_or(false);
}

inline void encodeInteger(PFCoder& coder, std::int64_t value, std::string_view key) {
  coder.encodeValue(PFValue(value), key);
}
// As with flags, a stored 0 and a missing entry give the same result.
inline std::int64_t decodeInteger(PFCoder& coder, std::string_view key) {
  return coder.decodeNumberForKey(key).integerValue().value_or(0);
}

inline void encodeReal(PFCoder& coder, double value, std::string_view key) { coder.encodeValue(PFValue(value), key); }
inline double decodeReal(PFCoder& coder, std::string_view key) {
  return coder.decodeNumberForKey(key).realValue().value_or(0.0);
}

// An unset string writes no entry, but an empty one is still written.
inline void encodeString(PFCoder& coder, const std::optional<std::string>& value, std::string_view key) {
  if (value) coder.encodeValue(*value, key);
}
inline void encodeData(PFCoder& coder, const std::optional<PFData>& value, std::string_view key) {
  if (value) coder.encodeValue(*value, key);
}

// T must be something a PFValue can be constructed from, since emplace_back builds one from each
// item.
template <class T>
void encodeList(PFCoder& coder, const std::optional<std::vector<T>>& list, std::string_view key) {
  // An unset list stops here; an empty one goes on and writes an empty array, which keeps the two
  // apart.
  if (!list) return;
  PFValue::Array array;
  array.reserve(list->size());
  for (const T& item : *list) array.emplace_back(item);
  coder.encodeValue(PFValue(std::move(array)), key);
}

// Members without a string value are skipped, so positions may shift: an array of three with one
// such member gives a vector of two.
inline std::optional<std::vector<std::string>> decodeStrings(PFCoder& coder, std::string_view key) {
  auto array = coder.decodeArrayOfClasses({PFStringClassName}, key);
  if (!array) return std::nullopt;
  std::vector<std::string> result;
  for (const PFValue& item : *array)
    if (auto* s = item.stringValue()) result.push_back(*s);
  return result;
}

inline std::optional<std::vector<PFData>> decodeDatas(PFCoder& coder, std::string_view key) {
  auto array = coder.decodeArrayOfClasses({PFDataClassName}, key);
  if (!array) return std::nullopt;
  std::vector<PFData> result;
  for (const PFValue& item : *array)
    if (auto* d = item.dataValue()) result.push_back(*d);
  return result;
}

inline std::optional<std::vector<PFURL>> decodeURLs(PFCoder& coder, std::string_view key) {
  auto array = coder.decodeArrayOfClasses({PFURLClassName}, key);
  if (!array) return std::nullopt;
  std::vector<PFURL> result;
  for (const PFValue& item : *array)
    if (auto* u = item.urlValue()) result.push_back(*u);
  return result;
}

// A list of codable objects of class T (or a subclass).
template <class T>
std::optional<std::vector<std::shared_ptr<T>>> decodeObjects(PFCoder& coder, std::string_view key) {
  // The admitted class name comes from T's C++ type name, so renaming T also changes what is
  // accepted here.
  auto array = coder.decodeArrayOfClasses({PFDemangle(typeid(T).name())}, key);
  if (!array) return std::nullopt;
  std::vector<std::shared_ptr<T>> result;
  for (const PFValue& item : *array)
    if (auto object = item.objectAs<T>()) result.push_back(std::move(object));
  return result;
}

}  // namespace lsk_coding
