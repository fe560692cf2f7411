#pragma once
// Key paths over the values a command prints: dictionaries by member, model
// objects by keys registered for their class (or a superclass), observable
// objects by their valueForKey, "@count" for the number of members of an
// array, set or dictionary (0 for nothing). A key that does not apply gives
// null, never an error.

#include <functional>
#include <string>
#include <string_view>
#include <typeinfo>

#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFValue.h"

using LSKToolValueGetter = std::function<PFValue(const PFObject& object)>;

// Main thread or static initialisation.
void LSKToolRegisterValueForKey(const std::string& className, const std::string& key, LSKToolValueGetter getter);

PFValue LSKToolValueForKey(const PFValue& value, std::string_view key);
// Components separated by ".".
PFValue LSKToolValueForKeyPath(const PFValue& value, std::string_view keyPath);

namespace lsk_detail {
struct ToolValueRegistration {
  ToolValueRegistration(const std::string& className, const char* key, LSKToolValueGetter getter) {
    LSKToolRegisterValueForKey(className, key, std::move(getter));
  }
};
}  // namespace lsk_detail

// LSK_REGISTER_TOOL_VALUE(MXKCourse, courseName, object.courseName()): in a
// .cpp; `object` is the value as a `const Class&`.
#define LSK_REGISTER_TOOL_VALUE(Class, key, expression)                                                \
  static ::lsk_detail::ToolValueRegistration PF_CONCAT(lsk_tool_value_, __COUNTER__)(                     \
      ::PFDemangle(typeid(Class).name()), #key, [](const PFObject& base) -> PFValue {                                              \
        const auto* cast = dynamic_cast<const Class*>(&base);                                           \
        if (!cast) return PFValue();                                                                    \
        [[maybe_unused]] const Class& object = *cast;                                                   \
        return ::lsk_detail::toolValue(expression);                                                     \
      })

namespace lsk_detail {
// Model getters answer optionals, identifiers and string lists; these make
// them values.
inline PFValue toolValue(PFValue value) { return value; }
inline PFValue toolValue(const std::string& value) { return PFValue(value); }
inline PFValue toolValue(const std::vector<std::string>& strings) {
  PFValue::Array array;
  array.reserve(strings.size());
  for (const auto& s : strings) array.emplace_back(s);
  return PFValue(std::move(array));
}
template <class T>
PFValue toolValue(const std::optional<T>& value) {
  return value ? toolValue(*value) : PFValue();
}
template <class T, std::enable_if_t<std::is_base_of_v<PFObject, T>, int> = 0>
PFValue toolValue(const std::shared_ptr<T>& object) {
  return object ? PFValue(std::const_pointer_cast<std::remove_const_t<T>>(object)) : PFValue();
}
}  // namespace lsk_detail
