#pragma once
// The two field shapes of the agenda payloads that the shared field coding
// has no form for. Include in .cpp files only.
//
// - A map of strings to strings: the archive's dictionary whose values must
//   all be strings.
// - A map keyed by file URLs: the archive's dictionaries take string keys
//   only, so it travels as one array alternating URL and value; reading
//   admits exactly URLs and the value class, in place.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/PFFieldCoding.h"
#include "platform/foundation/PFURL.h"

using MXKStringToStringMap = std::optional<std::map<std::string, std::string>>;

template <>
struct PFFieldCoding<MXKStringToStringMap> {
  static PFValue value(const MXKStringToStringMap& v) {
    if (!v) return PFValue();
    PFValue::Dictionary dictionary;
    for (const auto& [key, value] : *v) dictionary.emplace(key, value);
    return PFValue(std::move(dictionary));
  }
  static MXKStringToStringMap read(PFCoder& coder, std::string_view key, const PFFieldReadContext&) {
    auto dictionary = coder.decodeDictionaryOfClasses({PFStringClassName}, key);
    if (!dictionary || coder.error()) return std::nullopt;
    std::map<std::string, std::string> strings;
    for (const auto& [name, member] : *dictionary) {
      const std::string* text = member.stringValue();
      if (!text) {
        PFFieldFailMalformed(coder, key, "a dictionary value that is not a string");
        return std::nullopt;
      }
      strings.emplace(name, *text);
    }
    return strings;
  }
};

template <class T>
struct PFFieldCoding<std::optional<std::map<PFURL, std::shared_ptr<T>>>, std::enable_if_t<pf_fields::isObject<T>>> {
  using Map = std::optional<std::map<PFURL, std::shared_ptr<T>>>;
  static PFValue value(const Map& v) {
    if (!v) return PFValue();
    PFValue::Array alternating;
    alternating.reserve(v->size() * 2);
    for (const auto& [url, object] : *v) {
      alternating.emplace_back(url);
      alternating.emplace_back(pf_fields::asObject(object));
    }
    return PFValue(std::move(alternating));
  }
  static Map read(PFCoder& coder, std::string_view key, const PFFieldReadContext&) {
    auto array = coder.decodeArrayOfClasses({PFURLClassName, pf_fields::classNameOf<T>()}, key);
    if (!array || coder.error()) return std::nullopt;
    if (array->size() % 2 != 0) {
      PFFieldFailMalformed(coder, key, "a key without a value");
      return std::nullopt;
    }
    std::map<PFURL, std::shared_ptr<T>> objects;
    for (std::size_t i = 0; i < array->size(); i += 2) {
      const PFURL* url = (*array)[i].urlValue();
      auto object = (*array)[i + 1].template objectAs<std::remove_const_t<T>>();
      if (!url || !object) {
        PFFieldFailMalformed(coder, key, "a key or value of another class");
        return std::nullopt;
      }
      objects.insert_or_assign(*url, std::move(object));
    }
    return objects;
  }
};
