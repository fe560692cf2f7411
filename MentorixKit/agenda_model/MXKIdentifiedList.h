#pragma once
// The list operations agendas apply to their items and items to their
// actions: elements are told apart by identifier() and compared with isEqual.

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>


// Keeps the first element of every identifier, in order.
template <class T>
std::vector<std::shared_ptr<const T>> mxk_deduplicatedByIdentifier(const std::vector<std::shared_ptr<const T>>& list) {
  std::unordered_set<std::string> seen;
  std::vector<std::shared_ptr<const T>> kept;
  kept.reserve(list.size());
  for (const auto& element : list)
    if (element && seen.insert(element->identifier()).second) kept.push_back(element);
  return kept;
}

// For each given element in order: the first element with its identifier is
// replaced in place when the two differ, and the element is appended when no
// element has its identifier.
template <class T>
std::vector<std::shared_ptr<const T>> mxk_upsertingByIdentifier(std::vector<std::shared_ptr<const T>> list,
                                                               const std::vector<std::shared_ptr<const T>>& given) {
  for (const auto& element : given) {
    if (!element) continue;
    auto found = std::find_if(list.begin(), list.end(), [&](const auto& present) {
      return present && present->identifier() == element->identifier();
    });
    if (found == list.end())
      list.push_back(element);
    else if (!(*found)->isEqual(*element))
      *found = element;
  }
  return list;
}

template <class T>
std::vector<std::shared_ptr<const T>> mxk_removingIdentifiers(const std::vector<std::shared_ptr<const T>>& list,
                                                             const std::vector<std::string>& identifiers) {
  const std::unordered_set<std::string> removed(identifiers.begin(), identifiers.end());
  std::vector<std::shared_ptr<const T>> kept;
  for (const auto& element : list)
    if (!element || !removed.count(element->identifier())) kept.push_back(element);
  return kept;
}
