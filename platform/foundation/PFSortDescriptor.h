#pragma once
// Sort descriptors: a key, a direction and a comparison, and chains of them
// (the first descriptor that finds a difference decides). A descriptor over
// T either compares T directly or reads a PFValue from each element and
// compares the values with a value comparator.

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/PFComparisonResult.h"
#include "platform/foundation/PFValue.h"

using PFValueComparator = std::function<PFComparisonResult(const PFValue&, const PFValue&)>;

// The plain "compare:" of values: numbers by value (integers and reals
// together), strings by code point, dates, booleans (false first), UUIDs and
// URLs by their text. Null sorts before anything; values of different kinds
// sort by kind so that sorting stays consistent.
PFComparisonResult PFCompareValues(const PFValue& a, const PFValue& b);
// Strings with PFLocalizedStandardCompare; anything else as PFCompareValues.
PFComparisonResult PFLocalizedStandardCompareValues(const PFValue& a, const PFValue& b);
// Strings with PFLocalizedCaseInsensitiveCompare; anything else as PFCompareValues.
PFComparisonResult PFLocalizedCaseInsensitiveCompareValues(const PFValue& a, const PFValue& b);

// The member of a dictionary value at a dotted key path ("owner.name");
// null when any step is missing.
const PFValue& PFValueForKeyPath(const PFValue& value, std::string_view keyPath);

template <class T>
class PFSortDescriptor {
 public:
  using Comparator = std::function<PFComparisonResult(const T&, const T&)>;
  using Accessor = std::function<PFValue(const T&)>;

  // Compares elements directly; `key` names what is compared.
  PFSortDescriptor(std::string key, bool ascending, Comparator comparator)
      : key_(std::move(key)), ascending_(ascending), comparator_(std::move(comparator)) {}

  // Compares the values `accessor` reads from the elements.
  static PFSortDescriptor byValue(std::string key, bool ascending, Accessor accessor,
                                  PFValueComparator comparator = PFCompareValues) {
    return PFSortDescriptor(std::move(key), ascending,
                            [accessor = std::move(accessor), comparator = std::move(comparator)](const T& a, const T& b) {
                              return comparator(accessor(a), accessor(b));
                            });
  }

  const std::string& key() const { return key_; }
  bool ascending() const { return ascending_; }
  // The comparison in this descriptor's direction.
  PFComparisonResult compare(const T& a, const T& b) const {
    PFComparisonResult r = comparator_(a, b);
    return ascending_ ? r : PFReversedComparison(r);
  }
  PFSortDescriptor reversedSortDescriptor() const {
    PFSortDescriptor copy = *this;
    copy.ascending_ = !ascending_;
    return copy;
  }

 private:
  std::string key_;
  bool ascending_;
  Comparator comparator_;
};

// A descriptor over dictionary values, reading the key path of each.
PFSortDescriptor<PFValue> PFValueSortDescriptor(std::string keyPath, bool ascending = true,
                                                PFValueComparator comparator = PFCompareValues);

template <class T>
PFComparisonResult PFCompareWithSortDescriptors(const T& a, const T& b,
                                                const std::vector<PFSortDescriptor<T>>& descriptors) {
  for (const auto& d : descriptors) {
    PFComparisonResult r = d.compare(a, b);
    if (r != PFComparisonResult::Same) return r;
  }
  return PFComparisonResult::Same;
}

// Stable: elements that compare Same under every descriptor keep their order.
template <class T>
void PFSortUsingDescriptors(std::vector<T>& elements, const std::vector<PFSortDescriptor<T>>& descriptors) {
  std::stable_sort(elements.begin(), elements.end(), [&](const T& a, const T& b) {
    return PFCompareWithSortDescriptors(a, b, descriptors) == PFComparisonResult::Ascending;
  });
}
