/*
 * Compares agenda descriptors by name or modification date, and converts a sort to its chevron
 * symbols, its stored form and the coded form of its field. The constructor derives sortBy_ from
 * the key once; the symbols go by that field, while compare() looks at the key itself. A key that
 * is neither of the two known ones therefore counts as the date field but orders nothing. The
 * stored form carries only key and direction, and reading it back runs the same constructor, which
 * derives the field again.
 */
#include "LessonaryViewModelKit/agenda_library/collection/LVMSortDescriptor.h"

#include "LessonaryViewModelKit/foundation/utilities/LVMByPlatform.h"
#include "MentorixKit/agenda_model/MXKAgendaDescriptor.h"
#include "platform/foundation/PFStringServices.h"

namespace {

constexpr const char* kLVMSortByDateKey = "date";
constexpr const char* kLVMSortByNameKey = "name";
// The coder's type-mismatch error.
constexpr long kLVMCoderTypeMismatchError = 4866;

// Same has no opposite and passes through, so ties stay ties in both directions.
PFComparisonResult lvmReversed(PFComparisonResult result) {
  if (result == PFComparisonResult::Ascending) return PFComparisonResult::Descending;
  if (result == PFComparisonResult::Descending) return PFComparisonResult::Ascending;
  return result;
}

}  // namespace

// sortBy_ is computed from the member key_, not from the parameter, which has been moved from by
// then. This relies on key_ being declared before sortBy_ in the class. An empty optional equals
// no string, so a missing key gives date.
LVMSortDescriptor::LVMSortDescriptor(std::optional<std::string> key, bool ascending)
    : key_(std::move(key)),
      ascending_(ascending),
      sortBy_(key_ == std::string(LVMStoredSortDescriptor::DisplayNameKey) ? SortBy::name : SortBy::date) {}

const LVMSortDescriptor& LVMSortDescriptor::byDate() {
  static const LVMSortDescriptor descriptor(std::string(LVMStoredSortDescriptor::LastModificationDateKey), false);
  return descriptor;
}

const LVMSortDescriptor& LVMSortDescriptor::byName() {
  static const LVMSortDescriptor descriptor(std::string(LVMStoredSortDescriptor::DisplayNameKey), true);
  return descriptor;
}

std::optional<std::string> LVMSortDescriptor::symbolName(SortBy field) const {
  // Only the active field gets a chevron, so of the two fields one has a symbol and the other has
  // none.
  if (field != sortBy_) return std::nullopt;
  return ascending_ ? "chevron.up" : "chevron.down";
}

std::optional<std::string> LVMSortDescriptor::menuSymbolName(SortBy field) const {
  if (lvm_isDeskonKestrix()) return std::nullopt;
  return symbolName(field);
}

PFComparisonResult LVMSortDescriptor::compare(const MXKAgendaDescriptor& a, const MXKAgendaDescriptor& b) const {
  // Stays Same for a missing or unknown key, which makes all descriptors equal under such a sort.
  PFComparisonResult result = PFComparisonResult::Same;
  if (key_ == std::string(LVMStoredSortDescriptor::DisplayNameKey)) {
    result = PFLocalizedStandardCompare(a.displayName(), b.displayName());
  } else if (key_ == std::string(LVMStoredSortDescriptor::LastModificationDateKey)) {
    result = PFCompareOrdered(a.lastModificationDate(), b.lastModificationDate());
  }
  // The direction is applied once, after the key's comparison: with ascending_ false, Ascending
  // comes out as Descending, which is how byDate puts the newest first.
  return ascending_ ? result : lvmReversed(result);
}

std::optional<LVMStoredSortDescriptor> LVMSortDescriptor::storedForm() const {
  // A missing key is settled here, before it would be dereferenced; any other key goes on to the
  // stored form's factory.
  if (!key_) return std::nullopt;
  return LVMStoredSortDescriptor::descriptorWithKeyAscending(*key_, ascending_);
}

LVMSortDescriptor LVMSortDescriptor::withStoredForm(const LVMStoredSortDescriptor& stored) {
  return LVMSortDescriptor(stored.key(), stored.ascending());
}

PFValue lvm_encodedSortBy(LVMSortDescriptor::SortBy field) {
  PFValue::Dictionary coded;
  coded[field == LVMSortDescriptor::SortBy::name ? kLVMSortByNameKey : kLVMSortByDateKey] = PFValue::Dictionary();
  return PFValue(std::move(coded));
}

PFResult<LVMSortDescriptor::SortBy> lvm_decodedSortBy(const PFValue& value) {
  const PFValue::Dictionary* coded = value.dictionaryValue();
  std::optional<LVMSortDescriptor::SortBy> field;
  std::size_t known = 0;
  if (coded) {
    if (coded->count(kLVMSortByDateKey)) ++known, field = LVMSortDescriptor::SortBy::date;
    if (coded->count(kLVMSortByNameKey)) ++known, field = LVMSortDescriptor::SortBy::name;
  }
  // A value that is not a dictionary, or one with neither key, leaves known at 0, and one with
  // both keys brings it to 2; all of these fail.
  if (known != 1 || !field) {
    return PFError::errorWithDomain(PFCocoaErrorDomain, kLVMCoderTypeMismatchError,
                                    {{PFLocalizedDescriptionKey, PFValue("Invalid number of keys found, expected one.")}});
  }
  return *field;
}
