/*
 * Turns lists of key names into sort descriptors that read each key from an element and compare
 * the values in localized standard order. Overloads of one key reader let the same descriptor code
 * serve dictionary values and shared pointers to observable objects. The finished chains go to a
 * comparator that owns them or to a single direct comparison.
 */
#pragma once
// The default orders of class members and students, and comparators built
// from chains of sort descriptors. Elements are dictionary values or objects
// that answer valueForKey.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/PFObservable.h"
#include "platform/foundation/PFSortDescriptor.h"

inline PFValue mxk_sortValueForKey(const PFValue& element, const std::string& key) {
  return PFValueForKeyPath(element, key);
}
// Chosen for shared pointers to PFObservable or a class derived from it; other element types drop
// out of this overload.
template <class T, std::enable_if_t<std::is_base_of_v<PFObservable, T>, int> = 0>
PFValue mxk_sortValueForKey(const std::shared_ptr<T>& element, const std::string& key) {
  // A null element reads as an empty value for every key instead of being dereferenced.
  return element ? element->valueForKey(key) : PFValue();
}

namespace mxk_detail {
template <class T>
std::vector<PFSortDescriptor<T>> localizedStandardDescriptors(std::initializer_list<const char*> keys) {
  std::vector<PFSortDescriptor<T>> descriptors;
  for (const char* key : keys) {
    const std::string name = key;
    // The reader captures its own copy of the key, because the descriptor outlives this loop pass.
    descriptors.push_back(PFSortDescriptor<T>::byValue(
        name, true, [name](const T& e) { return mxk_sortValueForKey(e, name); }, PFLocalizedStandardCompareValues));
  }
  return descriptors;
}
}  // namespace mxk_detail

template <class T = PFValue>
std::vector<PFSortDescriptor<T>> mxk_classMemberSortDescriptors() {
  return mxk_detail::localizedStandardDescriptors<T>({"phoneticName", "fullName", "studentIdentifier", "deviceIdentifier"});
}

template <class T = PFValue>
std::vector<PFSortDescriptor<T>> mxk_studentSortDescriptors() {
  return mxk_detail::localizedStandardDescriptors<T>({"phoneticFullName", "fullName", "studentIdentifier"});
}

template <class T>
std::function<PFComparisonResult(const T&, const T&)> mxk_comparatorFromSortDescriptors(
    std::vector<PFSortDescriptor<T>> descriptors) {
  // The comparator owns the chain, so it may be kept after the caller's descriptors are gone.
  return [descriptors = std::move(descriptors)](const T& a, const T& b) {
    return PFCompareWithSortDescriptors(a, b, descriptors);
  };
}

template <class T>
PFComparisonResult mxk_compareObjectToObjectUsingSortDescriptors(const T& a, const T& b,
                                                                 const std::vector<PFSortDescriptor<T>>& descriptors) {
  return PFCompareWithSortDescriptors(a, b, descriptors);
}
