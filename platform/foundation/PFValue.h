#pragma once
// A dynamic value: user-info dictionaries, user defaults, dictionary forms,
// configuration payloads, property-list and JSON documents.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/foundation/PFData.h"
#include "platform/foundation/PFDate.h"
#include "platform/foundation/PFURL.h"
#include "platform/foundation/PFUUID.h"

class PFObject;

class PFValue {
 public:
  enum class Type { Null, Bool, Integer, Real, String, Data, Date, UUID, URL, Array, Set, Dictionary, Object };

  using Array = std::vector<PFValue>;
  // Dictionaries have string keys and are ordered by key.
  using Dictionary = std::map<std::string, PFValue, std::less<>>;
  struct Set {
    // Members are unique by PFValue equality; insertion order is kept.
    std::vector<PFValue> members;
    bool operator==(const Set& other) const;
  };
  using ObjectRef = std::shared_ptr<PFObject>;

  PFValue() = default;  // null
  PFValue(std::nullptr_t) {}
  PFValue(bool v) : v_(v) {}
  template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
  PFValue(T v) : v_(static_cast<std::int64_t>(v)) {}
  PFValue(double v) : v_(v) {}
  PFValue(const char* s) : v_(std::string(s)) {}
  PFValue(std::string s) : v_(std::move(s)) {}
  PFValue(std::string_view s) : v_(std::string(s)) {}
  PFValue(PFData d) : v_(std::move(d)) {}
  PFValue(PFDate d) : v_(d) {}
  PFValue(PFUUID u) : v_(u) {}
  PFValue(PFURL u) : v_(std::move(u)) {}
  PFValue(Array a) : v_(std::move(a)) {}
  PFValue(Set s) : v_(std::move(s)) {}
  PFValue(Dictionary d) : v_(std::move(d)) {}
  PFValue(ObjectRef o);
  template <class T, std::enable_if_t<std::is_base_of_v<PFObject, T> && !std::is_same_v<T, PFObject>, int> = 0>
  PFValue(std::shared_ptr<T> o) : PFValue(ObjectRef(std::move(o))) {}

  static PFValue makeSet(std::vector<PFValue> members);
  static PFValue dictionary(std::initializer_list<std::pair<const std::string, PFValue>> entries) {
    return PFValue(Dictionary(entries));
  }
  static PFValue array(std::initializer_list<PFValue> items) { return PFValue(Array(items)); }

  Type type() const { return static_cast<Type>(v_.index()); }
  bool isNull() const { return type() == Type::Null; }
  bool isBool() const { return type() == Type::Bool; }
  bool isInteger() const { return type() == Type::Integer; }
  bool isReal() const { return type() == Type::Real; }
  bool isNumber() const { return isInteger() || isReal(); }
  bool isString() const { return type() == Type::String; }
  bool isData() const { return type() == Type::Data; }
  bool isDate() const { return type() == Type::Date; }
  bool isUUID() const { return type() == Type::UUID; }
  bool isURL() const { return type() == Type::URL; }
  bool isArray() const { return type() == Type::Array; }
  bool isSet() const { return type() == Type::Set; }
  bool isDictionary() const { return type() == Type::Dictionary; }
  bool isObject() const { return type() == Type::Object; }

  // Typed reads: nothing when the value is of another type. A boolean is
  // never read as a number nor a number as a boolean.
  std::optional<bool> boolValue() const;
  std::optional<std::int64_t> integerValue() const;  // integers, and reals with no fraction
  std::optional<double> realValue() const;           // integers and reals
  const std::string* stringValue() const;
  const PFData* dataValue() const;
  std::optional<PFDate> dateValue() const;
  std::optional<PFUUID> uuidValue() const;
  const PFURL* urlValue() const;
  const Array* arrayValue() const;
  Array* arrayValue();
  const Set* setValue() const;
  const Dictionary* dictionaryValue() const;
  Dictionary* dictionaryValue();
  const ObjectRef* objectValue() const;
  // The object cast to T, or empty.
  template <class T>
  std::shared_ptr<T> objectAs() const {
    const ObjectRef* o = objectValue();
    return o ? std::dynamic_pointer_cast<T>(*o) : nullptr;
  }

  // Dictionary member or null when absent or not a dictionary.
  const PFValue& operator[](std::string_view key) const;
  // Makes this a dictionary when it is null.
  PFValue& operator[](std::string_view key);
  bool contains(std::string_view key) const;
  std::size_t count() const;  // members of an array, set or dictionary

  bool operator==(const PFValue& other) const;
  bool operator!=(const PFValue& other) const { return !(*this == other); }
  std::size_t hash() const;
  // A readable, property-list-like description.
  std::string description() const;

  static const PFValue& null();

 private:
  std::variant<std::monostate, bool, std::int64_t, double, std::string, PFData, PFDate, PFUUID, PFURL, Array, Set,
               Dictionary, ObjectRef>
      v_;
};

template <>
struct std::hash<PFValue> {
  std::size_t operator()(const PFValue& v) const { return v.hash(); }
};
