#pragma once
// Deep copies: a collection of the deep copies of its members. An object is
// copied when it can be copied (it adopts PFCopying), otherwise it is the
// object itself. Dynamic values copy their arrays, sets and dictionaries
// member by member, so a copy never shares a container with the original.

#include <map>
#include <memory>
#include <set>
#include <type_traits>
#include <vector>

#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFValue.h"

std::shared_ptr<PFObject> mxk_deepCopy(const std::shared_ptr<PFObject>& object);
PFValue mxk_deepCopy(const PFValue& value);
// Arrays and dictionaries of dynamic values are the vectors and maps below.
PFValue::Set mxk_deepCopy(const PFValue::Set& set);

namespace mxk_detail {
template <class T>
T deepCopyMember(const T& member) {
  if constexpr (std::is_same_v<T, PFValue>) {
    return mxk_deepCopy(member);
  } else if constexpr (std::is_convertible_v<T, std::shared_ptr<PFObject>>) {
    if (!member) return member;
    // A copy of another class than the member's own keeps the member.
    auto copy = std::dynamic_pointer_cast<typename T::element_type>(mxk_deepCopy(std::shared_ptr<PFObject>(member)));
    return copy ? copy : member;
  } else {
    return member;  // a plain value is its own copy
  }
}
}  // namespace mxk_detail

template <class T>
std::vector<T> mxk_deepCopy(const std::vector<T>& array) {
  std::vector<T> copy;
  copy.reserve(array.size());
  for (const T& member : array) copy.push_back(mxk_detail::deepCopyMember(member));
  return copy;
}

template <class T, class Compare>
std::set<T, Compare> mxk_deepCopy(const std::set<T, Compare>& set) {
  std::set<T, Compare> copy(set.key_comp());
  for (const T& member : set) copy.insert(mxk_detail::deepCopyMember(member));
  return copy;
}

template <class K, class V, class Compare>
std::map<K, V, Compare> mxk_deepCopy(const std::map<K, V, Compare>& dictionary) {
  std::map<K, V, Compare> copy(dictionary.key_comp());
  for (const auto& [key, value] : dictionary)
    copy.emplace(mxk_detail::deepCopyMember(key), mxk_detail::deepCopyMember(value));
  return copy;
}
