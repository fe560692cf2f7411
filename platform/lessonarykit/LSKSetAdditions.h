#pragma once
// Collection helpers on sets (std::set, std::unordered_set and the like).

#include <type_traits>
#include <utility>

#include "platform/lessonarykit/LSKArrayAdditions.h"

// The members of `set` that are not in `other`.
template <class Set>
Set lsk_setBySubtractingSet(const Set& set, const Set& other) {
  Set result;
  for (const auto& member : set)
    if (other.find(member) == other.end()) result.insert(member);
  return result;
}

template <class Set>
Set lsk_setByRemovingObject(const Set& set, const typename Set::key_type& object) {
  Set result = set;
  result.erase(object);
  return result;
}

// The block's results as a set of the same kind; empty results are left out.
template <template <class...> class SetT, class T, class... Rest, class F>
auto lsk_mapUsingBlock(const SetT<T, Rest...>& set, F&& block)
  requires requires(const SetT<T, Rest...>& s) { s.count(std::declval<const T&>()); }
{
  using R = std::decay_t<std::invoke_result_t<F&, const T&>>;
  using Element = lsk_detail::MappedElement<R>;
  SetT<typename Element::type> result;
  for (const T& member : set) {
    R r = block(member);
    if (Element::present(r)) result.insert(Element::take(std::move(r)));
  }
  return result;
}
