#pragma once
// The field-list machinery behind PFFields.h: field descriptors, the coding
// of each C++ field type, and the one loop that encodes, decodes, compares,
// hashes and describes a list. Include it in .cpp files only.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFData.h"
#include "platform/foundation/PFDate.h"
#include "platform/foundation/PFFields.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFURL.h"
#include "platform/foundation/PFUUID.h"
#include "platform/foundation/PFValue.h"

// Whether a field whose value is null is written as an explicit null or
// left out. Both read back as null.
enum class PFFieldAbsence : std::uint8_t { ListDefault, WriteNull, Omit };
inline constexpr PFFieldAbsence PFOmitAbsent = PFFieldAbsence::Omit;

using PFAllowedClassesFunction = const PFAllowedClasses& (*)();

// What a coding reads with besides coder and key.
struct PFFieldReadContext {
  PFAllowedClassesFunction allowed = nullptr;
};

// Records that the entry under `key` is not of the field's shape.
void PFFieldFailMalformed(PFCoder& coder, std::string_view key, std::string_view what);

namespace pf_fields {

template <class T>
const std::string& classNameOf() {
  return PFDemangledNameOf<std::remove_const_t<T>>();
}

// Number objects. A boolean reads from any number (non-zero is YES); an
// integer from an integer, a whole real or a boolean; anything else fails.
bool readBool(PFCoder& coder, std::string_view key);
std::optional<std::int64_t> readInteger(PFCoder& coder, std::string_view key);
std::optional<double> readReal(PFCoder& coder, std::string_view key);

template <class I>
std::optional<I> readIntegral(PFCoder& coder, std::string_view key) {
  auto value = readInteger(coder, key);
  if (!value) return std::nullopt;
  if constexpr (std::is_same_v<I, std::uint64_t>) {
    // Number objects hold signed 64-bit integers: an unsigned 64-bit value
    // travels as the signed integer of the same bits.
    return static_cast<std::uint64_t>(*value);
  } else if constexpr (!std::is_same_v<I, std::int64_t>) {
    if (*value < static_cast<std::int64_t>(std::numeric_limits<I>::min()) ||
        (*value > 0 && static_cast<std::uint64_t>(*value) > static_cast<std::uint64_t>(std::numeric_limits<I>::max()))) {
      PFFieldFailMalformed(coder, key, "a number out of range");
      return std::nullopt;
    }
  }
  return static_cast<I>(*value);
}

// An unsigned 64-bit value is written as the signed integer of its bits.
template <class I>
PFValue integralValue(I value) {
  return PFValue(static_cast<std::int64_t>(value));
}

// The plain values a collection may hold, by C++ type.
template <class E>
struct Plain;
template <>
struct Plain<std::string> {
  static constexpr const char* className = PFStringClassName;
  static const std::string* get(const PFValue& v) { return v.stringValue(); }
};
template <>
struct Plain<PFData> {
  static constexpr const char* className = PFDataClassName;
  static const PFData* get(const PFValue& v) { return v.dataValue(); }
};
template <>
struct Plain<PFURL> {
  static constexpr const char* className = PFURLClassName;
  static const PFURL* get(const PFValue& v) { return v.urlValue(); }
};
template <>
struct Plain<PFUUID> {
  static constexpr const char* className = PFUUIDClassName;
  static std::optional<PFUUID> get(const PFValue& v) { return v.uuidValue(); }
};
template <>
struct Plain<PFDate> {
  static constexpr const char* className = PFDateClassName;
  static std::optional<PFDate> get(const PFValue& v) { return v.dateValue(); }
};

template <class T>
inline constexpr bool isPlain = false;
template <>
inline constexpr bool isPlain<std::string> = true;
template <>
inline constexpr bool isPlain<PFData> = true;
template <>
inline constexpr bool isPlain<PFURL> = true;
template <>
inline constexpr bool isPlain<PFUUID> = true;
template <>
inline constexpr bool isPlain<PFDate> = true;

template <class T>
inline constexpr bool isObject = std::is_base_of_v<PFObject, std::remove_const_t<T>>;

template <class T>
std::shared_ptr<PFObject> asObject(const std::shared_ptr<T>& object) {
  return std::const_pointer_cast<std::remove_const_t<T>>(object);
}

// Converts each member of a decoded collection with `convert` (an empty
// result fails the decode with `what`) and hands it to `add`.
template <class Members, class Convert, class Add>
bool readMembers(PFCoder& coder, std::string_view key, const Members& members, std::string_view what, Convert convert,
                 Add add) {
  for (const PFValue& member : members) {
    auto typed = convert(member);
    if (!typed) {
      PFFieldFailMalformed(coder, key, what);
      return false;
    }
    add(typed);
  }
  return true;
}

template <class E>
auto plainMember() {
  return [](const PFValue& v) { return Plain<E>::get(v); };
}
template <class T>
auto objectMember() {
  return [](const PFValue& v) { return v.template objectAs<std::remove_const_t<T>>(); };
}

}  // namespace pf_fields

// The coding of a field type: `value` gives the object entry (null for an
// absent value), `read` reads it back (null/NO/0 when missing, the failure
// recorded on the coder when malformed). A coding may instead give `encode`
// for an entry that is not an object entry.
template <class T, class Enable = void>
struct PFFieldCoding;

template <>
struct PFFieldCoding<bool> {
  static PFValue value(bool v) { return PFValue(v); }
  static bool read(PFCoder& coder, std::string_view key, const PFFieldReadContext&) {
    return pf_fields::readBool(coder, key);
  }
};

template <class I>
struct PFFieldCoding<I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>>> {
  static PFValue value(I v) { return pf_fields::integralValue(v); }
  static I read(PFCoder& coder, std::string_view key, const PFFieldReadContext&) {
    return pf_fields::readIntegral<I>(coder, key).value_or(0);
  }
};

template <class I>
struct PFFieldCoding<std::optional<I>, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>>> {
  static PFValue value(const std::optional<I>& v) { return v ? pf_fields::integralValue(*v) : PFValue(); }
  static std::optional<I> read(PFCoder& coder, std::string_view key, const PFFieldReadContext&) {
    return pf_fields::readIntegral<I>(coder, key);
  }
};

template <>
struct PFFieldCoding<double> {
  static PFValue value(double v) { return PFValue(v); }
  static double read(PFCoder& coder, std::string_view key, const PFFieldReadContext&) {
    return pf_fields::readReal(coder, key).value_or(0.0);
  }
};

template <>
struct PFFieldCoding<std::optional<double>> {
  static PFValue value(const std::optional<double>& v) { return v ? PFValue(*v) : PFValue(); }
  static std::optional<double> read(PFCoder& coder, std::string_view key, const PFFieldReadContext&) {
    return pf_fields::readReal(coder, key);
  }
};

template <class E>
struct PFFieldCoding<std::optional<E>, std::enable_if_t<pf_fields::isPlain<E>>> {
  static PFValue value(const std::optional<E>& v) { return v ? PFValue(*v) : PFValue(); }
  static std::optional<E> read(PFCoder& coder, std::string_view key, const PFFieldReadContext&) {
    PFValue entry = coder.decodeValueOfClasses({pf_fields::Plain<E>::className}, key);
    if (entry.isNull()) return std::nullopt;
    auto member = pf_fields::Plain<E>::get(entry);
    if (!member) {
      PFFieldFailMalformed(coder, key, "a value of another class");
      return std::nullopt;
    }
    return E(*member);
  }
};

template <class E>
struct PFFieldCoding<std::optional<std::vector<E>>, std::enable_if_t<pf_fields::isPlain<E>>> {
  static PFValue value(const std::optional<std::vector<E>>& v) {
    if (!v) return PFValue();
    return PFValue(PFValue::Array(v->begin(), v->end()));
  }
  static std::optional<std::vector<E>> read(PFCoder& coder, std::string_view key, const PFFieldReadContext&) {
    auto array = coder.decodeArrayOfClasses({pf_fields::Plain<E>::className}, key);
    if (!array || coder.error()) return std::nullopt;
    std::vector<E> members;
    members.reserve(array->size());
    if (!pf_fields::readMembers(coder, key, *array, "an array member of another class", pf_fields::plainMember<E>(),
                                [&](const auto& typed) { members.push_back(*typed); }))
      return std::nullopt;
    return members;
  }
};

template <class E>
struct PFFieldCoding<std::optional<std::set<E>>, std::enable_if_t<pf_fields::isPlain<E>>> {
  static PFValue value(const std::optional<std::set<E>>& v) {
    if (!v) return PFValue();
    return PFValue::makeSet(std::vector<PFValue>(v->begin(), v->end()));
  }
  static std::optional<std::set<E>> read(PFCoder& coder, std::string_view key, const PFFieldReadContext&) {
    auto set = coder.decodeSetOfClasses({pf_fields::Plain<E>::className}, key);
    if (!set || coder.error()) return std::nullopt;
    std::set<E> members;
    if (!pf_fields::readMembers(coder, key, set->members, "a set member of another class", pf_fields::plainMember<E>(),
                                [&](const auto& typed) { members.insert(*typed); }))
      return std::nullopt;
    return members;
  }
};

// A list of lists of plain values: an array whose members are arrays of E.
template <class E>
struct PFFieldCoding<std::optional<std::vector<std::vector<E>>>, std::enable_if_t<pf_fields::isPlain<E>>> {
  using Lists = std::optional<std::vector<std::vector<E>>>;
  static PFValue value(const Lists& v) {
    if (!v) return PFValue();
    PFValue::Array lists;
    lists.reserve(v->size());
    for (const auto& list : *v) lists.emplace_back(PFValue::Array(list.begin(), list.end()));
    return PFValue(std::move(lists));
  }
  static Lists read(PFCoder& coder, std::string_view key, const PFFieldReadContext&) {
    auto lists = coder.decodeArrayOfClasses({PFArrayClassName, pf_fields::Plain<E>::className}, key);
    if (!lists || coder.error()) return std::nullopt;
    std::vector<std::vector<E>> decoded;
    decoded.reserve(lists->size());
    for (const PFValue& list : *lists) {
      const PFValue::Array* members = list.arrayValue();
      if (!members) {
        PFFieldFailMalformed(coder, key, "a member that is not an array");
        return std::nullopt;
      }
      std::vector<E>& out = decoded.emplace_back();
      if (!pf_fields::readMembers(coder, key, *members, "an inner array member of another class",
                                  pf_fields::plainMember<E>(), [&](const auto& typed) { out.push_back(*typed); }))
        return std::nullopt;
    }
    return decoded;
  }
};

template <class T>
struct PFFieldCoding<std::shared_ptr<T>, std::enable_if_t<pf_fields::isObject<T>>> {
  static PFValue value(const std::shared_ptr<T>& v) { return v ? PFValue(pf_fields::asObject(v)) : PFValue(); }
  static std::shared_ptr<T> read(PFCoder& coder, std::string_view key, const PFFieldReadContext&) {
    return coder.decodeObjectOfClass<std::remove_const_t<T>>(key);
  }
};

template <class T>
struct PFFieldCoding<std::optional<std::vector<std::shared_ptr<T>>>, std::enable_if_t<pf_fields::isObject<T>>> {
  static PFValue value(const std::optional<std::vector<std::shared_ptr<T>>>& v) {
    if (!v) return PFValue();
    PFValue::Array array;
    array.reserve(v->size());
    for (const auto& object : *v) array.emplace_back(pf_fields::asObject(object));
    return PFValue(std::move(array));
  }
  static std::optional<std::vector<std::shared_ptr<T>>> read(PFCoder& coder, std::string_view key,
                                                             const PFFieldReadContext&) {
    auto array = coder.decodeArrayOfClasses({pf_fields::classNameOf<T>()}, key);
    if (!array || coder.error()) return std::nullopt;
    std::vector<std::shared_ptr<T>> objects;
    objects.reserve(array->size());
    if (!pf_fields::readMembers(coder, key, *array, "an array member of another class", pf_fields::objectMember<T>(),
                                [&](const auto& object) { objects.push_back(object); }))
      return std::nullopt;
    return objects;
  }
};

// A list of objects that travels as the archive's set (members unique by
// isEqual); chosen with .asSet().
template <class T>
struct PFObjectSetFieldCoding {
  using List = std::optional<std::vector<std::shared_ptr<T>>>;
  static PFValue value(const List& v) {
    if (!v) return PFValue();
    std::vector<PFValue> members;
    members.reserve(v->size());
    for (const auto& object : *v) members.emplace_back(pf_fields::asObject(object));
    return PFValue::makeSet(std::move(members));
  }
  static List read(PFCoder& coder, std::string_view key, const PFFieldReadContext&) {
    auto set = coder.decodeSetOfClasses({pf_fields::classNameOf<T>()}, key);
    if (!set || coder.error()) return std::nullopt;
    std::vector<std::shared_ptr<T>> objects;
    objects.reserve(set->members.size());
    if (!pf_fields::readMembers(coder, key, set->members, "a set member of another class", pf_fields::objectMember<T>(),
                                [&](const auto& object) { objects.push_back(object); }))
      return std::nullopt;
    return objects;
  }
};

template <class T>
struct PFFieldCoding<std::optional<std::map<std::string, std::shared_ptr<T>>>,
                     std::enable_if_t<pf_fields::isObject<T>>> {
  using Map = std::optional<std::map<std::string, std::shared_ptr<T>>>;
  static PFValue value(const Map& v) {
    if (!v) return PFValue();
    PFValue::Dictionary dictionary;
    for (const auto& [name, object] : *v) dictionary.emplace(name, pf_fields::asObject(object));
    return PFValue(std::move(dictionary));
  }
  static Map read(PFCoder& coder, std::string_view key, const PFFieldReadContext&) {
    auto dictionary = coder.decodeDictionaryOfClasses({pf_fields::classNameOf<T>()}, key);
    if (!dictionary || coder.error()) return std::nullopt;
    std::map<std::string, std::shared_ptr<T>> objects;
    for (const auto& [name, member] : *dictionary) {
      auto object = member.template objectAs<std::remove_const_t<T>>();
      if (!object) {
        PFFieldFailMalformed(coder, key, "a dictionary value of another class");
        return std::nullopt;
      }
      objects.emplace(name, std::move(object));
    }
    return objects;
  }
};

// Dynamic values, checked against the field's allow-list (default: the
// plain value classes).
namespace pf_fields {
inline const PFAllowedClasses& allowedOf(const PFFieldReadContext& context) {
  return context.allowed ? context.allowed() : PFPlainValueClasses();
}
}  // namespace pf_fields

template <>
struct PFFieldCoding<PFValue> {
  static PFValue value(const PFValue& v) { return v; }
  static PFValue read(PFCoder& coder, std::string_view key, const PFFieldReadContext& context) {
    return coder.decodeValueOfClasses(pf_fields::allowedOf(context), key);
  }
};

template <>
struct PFFieldCoding<std::optional<PFValue::Dictionary>> {
  static PFValue value(const std::optional<PFValue::Dictionary>& v) { return v ? PFValue(*v) : PFValue(); }
  static std::optional<PFValue::Dictionary> read(PFCoder& coder, std::string_view key,
                                                 const PFFieldReadContext& context) {
    return coder.decodeDictionaryOfClasses(pf_fields::allowedOf(context), key);
  }
};

template <>
struct PFFieldCoding<std::optional<PFValue::Array>> {
  static PFValue value(const std::optional<PFValue::Array>& v) { return v ? PFValue(*v) : PFValue(); }
  static std::optional<PFValue::Array> read(PFCoder& coder, std::string_view key, const PFFieldReadContext& context) {
    return coder.decodeArrayOfClasses(pf_fields::allowedOf(context), key);
  }
};

// A native entry (encodeBool/encodeInt64/encodeDouble) in place of a number
// object; chosen with .native().
template <class T>
struct PFNativeFieldCoding {
  static PFValue value(const T& v) { return PFValue(v); }
  static void encode(PFCoder& coder, const T& v, std::string_view key) {
    if constexpr (std::is_same_v<T, bool>) coder.encodeBool(v, key);
    else if constexpr (std::is_floating_point_v<T>) coder.encodeDouble(v, key);
    else coder.encodeInt64(static_cast<std::int64_t>(v), key);
  }
  static T read(PFCoder& coder, std::string_view key, const PFFieldReadContext&) {
    if constexpr (std::is_same_v<T, bool>) {
      return coder.decodeBoolForKey(key);
    } else if constexpr (std::is_floating_point_v<T>) {
      return static_cast<T>(coder.decodeDoubleForKey(key));
    } else {
      const std::int64_t value = coder.decodeInt64ForKey(key);
      if constexpr (!std::is_same_v<T, std::int64_t>) {
        if (value < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
            (value > 0 && static_cast<std::uint64_t>(value) > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))) {
          PFFieldFailMalformed(coder, key, "a number out of range");
          return 0;
        }
      }
      return static_cast<T>(value);
    }
  }
};

// One field: its key, its member and how it is coded.
template <class Owner, class T, class Coding = PFFieldCoding<T>>
struct PFField {
  using OwnerType = Owner;
  using ValueType = T;
  using CodingType = Coding;

  std::string_view key;
  T Owner::*member;
  PFFieldAbsence absence = PFFieldAbsence::ListDefault;
  bool isSecret = false;
  PFAllowedClassesFunction allowed = nullptr;

  template <class Other>
  constexpr PFField<Owner, T, Other> codedAs() const {
    return {key, member, absence, isSecret, allowed};
  }
  constexpr auto asSet() const {
    using Element = typename T::value_type::value_type::element_type;
    return codedAs<PFObjectSetFieldCoding<Element>>();
  }
  constexpr auto native() const { return codedAs<PFNativeFieldCoding<T>>(); }
  constexpr PFField omitWhenAbsent() const { return with(PFFieldAbsence::Omit); }
  constexpr PFField nullWhenAbsent() const { return with(PFFieldAbsence::WriteNull); }
  constexpr PFField allowing(PFAllowedClassesFunction classes) const {
    PFField f = *this;
    f.allowed = classes;
    return f;
  }
  // Shown as "<private>" in descriptions.
  constexpr PFField secret() const {
    PFField f = *this;
    f.isSecret = true;
    return f;
  }

 private:
  constexpr PFField with(PFFieldAbsence a) const {
    PFField f = *this;
    f.absence = a;
    return f;
  }
};

template <class Owner, class T>
constexpr PFField<Owner, T> PFMakeField(std::string_view key, T Owner::*member) {
  return {key, member};
}

template <class... Fields>
struct PFFieldTable {
  PFFieldAbsence absence;
  std::tuple<Fields...> fields;
};

template <class... Fields>
constexpr PFFieldTable<Fields...> PFMakeFieldTable(PFFieldAbsence absence, Fields... fields) {
  return {absence, std::tuple<Fields...>(fields...)};
}
template <class... Fields>
constexpr PFFieldTable<Fields...> PFMakeFieldTable(Fields... fields) {
  return {PFFieldAbsence::WriteNull, std::tuple<Fields...>(fields...)};
}

// A field whose key is the member's name without its trailing underscore.
#define PF_FIELD(name) PFMakeField(#name, &Self::name##_)
// A field whose key differs from its member's name.
#define PF_FIELD_KEY(key, member) PFMakeField(key, &Self::member)

// Defines the field list declared by PF_FIELD_LIST / PF_CODED_FIELDS.
#define PF_FIELD_LIST_DEFINE(Class, ...)    \
  auto Class::pf_fields() {                 \
    using Self [[maybe_unused]] = Class;    \
    return PFMakeFieldTable(__VA_ARGS__);   \
  }

// Defines the field list, the decoding constructor and encodeWithCoder
// declared by PF_CODED_FIELDS.
#define PF_FIELDS(Class, Base, ...)                                            \
  PF_FIELD_LIST_DEFINE(Class, __VA_ARGS__)                                     \
  Class::Class(PFCoder& coder) : Base(coder) { PFDecodeFields(coder, *this); } \
  void Class::encodeWithCoder(PFCoder& coder) const {                          \
    Base::encodeWithCoder(coder);                                              \
    PFEncodeFields(coder, *this);                                              \
  }

// The same for a class derived directly from PFObject.
#define PF_ROOT_FIELDS(Class, ...)                                 \
  PF_FIELD_LIST_DEFINE(Class, __VA_ARGS__)                         \
  Class::Class(PFCoder& coder) { PFDecodeFields(coder, *this); }   \
  void Class::encodeWithCoder(PFCoder& coder) const { PFEncodeFields(coder, *this); }

namespace pf_fields {
template <class Field>
void encodeField(PFCoder& coder, const typename Field::OwnerType& object, const Field& field, PFFieldAbsence absence) {
  using Coding = typename Field::CodingType;
  const auto& v = object.*field.member;
  if constexpr (requires { Coding::encode(coder, v, field.key); }) {
    Coding::encode(coder, v, field.key);
  } else {
    PFValue value = Coding::value(v);
    const PFFieldAbsence own = field.absence == PFFieldAbsence::ListDefault ? absence : field.absence;
    if (value.isNull() && own == PFFieldAbsence::Omit) return;
    coder.encodeValue(value, field.key);
  }
}
void appendDescription(std::string& out, std::string_view key, const PFValue& value, bool secret);
}  // namespace pf_fields

// Writes the fields of `object`'s own list (not its base's), in list order.
template <class Class>
void PFEncodeFields(PFCoder& coder, const Class& object) {
  const auto table = Class::pf_fields();
  // The lambda takes the absence alone: the table's type is local to an
  // inline function, hidden, and a capture of it would not be.
  const PFFieldAbsence absence = table.absence;
  std::apply([&coder, &object, absence](const auto&... field) {
    (pf_fields::encodeField(coder, object, field, absence), ...);
  }, table.fields);
}

// Reads the fields of `object`'s own list; a malformed entry fails the
// coder (and so the decode) and leaves the field empty.
template <class Class>
void PFDecodeFields(PFCoder& coder, Class& object) {
  const auto table = Class::pf_fields();
  std::apply(
      [&](const auto&... field) {
        ((object.*field.member = std::decay_t<decltype(field)>::CodingType::read(
              coder, field.key, PFFieldReadContext{field.allowed})),
         ...);
      },
      table.fields);
}

// Whether two objects of one class have equal fields in its own list.
template <class Class>
bool PFFieldsEqual(const Class& a, const Class& b) {
  const auto table = Class::pf_fields();
  return std::apply(
      [&](const auto&... field) {
        return ((std::decay_t<decltype(field)>::CodingType::value(a.*field.member) ==
                 std::decay_t<decltype(field)>::CodingType::value(b.*field.member)) &&
                ...);
      },
      table.fields);
}

template <class Class>
std::size_t PFFieldsHash(const Class& object) {
  const auto table = Class::pf_fields();
  std::size_t hash = 0;
  std::apply(
      [&](const auto&... field) {
        ((hash = hash * 31 + std::decay_t<decltype(field)>::CodingType::value(object.*field.member).hash()), ...);
      },
      table.fields);
  return hash;
}

// "<Class: address> {key = value; ...}", secret fields as "<private>".
template <class Class>
std::string PFFieldsDescription(const Class& object) {
  const auto table = Class::pf_fields();
  std::string out = object.PFObject::description() + " {";
  std::apply(
      [&](const auto&... field) {
        (pf_fields::appendDescription(out, field.key,
                                      std::decay_t<decltype(field)>::CodingType::value(object.*field.member),
                                      field.isSecret),
         ...);
      },
      table.fields);
  out += "}";
  return out;
}
