/*
 * Orders values by kind first, then by content within the kind. The localized comparators treat
 * only pairs of strings specially and leave the rest to PFCompareValues. PFValueSortDescriptor
 * pairs a key path lookup with such a comparator, so each comparison walks the path once for both
 * elements.
 */
#include "platform/foundation/PFSortDescriptor.h"

#include "platform/foundation/PFStringServices.h"

namespace {

// Kinds in the order they sort against each other; numbers are one kind.
int kindRank(const PFValue& v) {
  switch (v.type()) {
    case PFValue::Type::Null: return 0;
    case PFValue::Type::Bool: return 1;
    case PFValue::Type::Integer:
    case PFValue::Type::Real: return 2;
    // The remaining kinds follow the order of the Type enum, so reordering that enum changes how
    // mixed values sort.
    default: return 3 + static_cast<int>(v.type());
  }
}

}  // namespace

PFComparisonResult PFCompareValues(const PFValue& a, const PFValue& b) {
  int ra = kindRank(a), rb = kindRank(b);
  // Past this check both sides share a rank, so switching on a's type alone is enough; only
  // integers and reals can still differ in type.
  if (ra != rb) return PFCompareOrdered(ra, rb);
  switch (a.type()) {
    case PFValue::Type::Null: return PFComparisonResult::Same;
    case PFValue::Type::Bool: return PFCompareOrdered(*a.boolValue(), *b.boolValue());
    case PFValue::Type::Integer:
    case PFValue::Type::Real:
      // Two integers are not compared as doubles, which cannot tell 2^53 from 2^53 + 1; a mixed
      // pair such as 2 and 2.5 is.
      if (a.isInteger() && b.isInteger()) return PFCompareOrdered(*a.integerValue(), *b.integerValue());
      return PFCompareOrdered(*a.realValue(), *b.realValue());
    case PFValue::Type::String: return PFCompareOrdered(*a.stringValue(), *b.stringValue());
    case PFValue::Type::Date: return PFCompareOrdered(*a.dateValue(), *b.dateValue());
    case PFValue::Type::UUID: return PFCompareOrdered(a.uuidValue()->UUIDString(), b.uuidValue()->UUIDString());
    case PFValue::Type::URL: return PFCompareOrdered(a.urlValue()->absoluteString(), b.urlValue()->absoluteString());
    default:
      // Containers, data and objects have no natural order: compare
      // their descriptions so that the result is at least consistent.
      return PFCompareOrdered(a.description(), b.description());
  }
}

PFComparisonResult PFLocalizedStandardCompareValues(const PFValue& a, const PFValue& b) {
  if (a.isString() && b.isString()) return PFLocalizedStandardCompare(*a.stringValue(), *b.stringValue());
  return PFCompareValues(a, b);
}

PFComparisonResult PFLocalizedCaseInsensitiveCompareValues(const PFValue& a, const PFValue& b) {
  if (a.isString() && b.isString()) return PFLocalizedCaseInsensitiveCompare(*a.stringValue(), *b.stringValue());
  return PFCompareValues(a, b);
}

const PFValue& PFValueForKeyPath(const PFValue& value, std::string_view keyPath) {
  const PFValue* current = &value;
  while (true) {
    auto dot = keyPath.find('.');
    // With no dot left, substr takes the whole rest: "owner.name" looks up "owner", then "name".
    current = &(*current)[keyPath.substr(0, dot)];
    if (dot == std::string_view::npos) return *current;
    keyPath.remove_prefix(dot + 1);
  }
}

PFSortDescriptor<PFValue> PFValueSortDescriptor(std::string keyPath, bool ascending, PFValueComparator comparator) {
  // Copied before keyPath is moved into the descriptor below, as the accessor needs its own path.
  std::string path = keyPath;
  return PFSortDescriptor<PFValue>::byValue(
      std::move(keyPath), ascending, [path](const PFValue& v) { return PFValueForKeyPath(v, path); },
      std::move(comparator));
}
