#pragma once
// The agenda library's sort order: a key of MXKAgendaDescriptor, a
// direction, and the comparison that belongs to the key, with the field it
// sorts by. byDate is newest first by "lastModificationDate"; byName is A to
// Z by "displayName" in the locale's file-name order. Every instance, read
// back ones included, is made by the key constructor: the field is name for
// exactly "displayName" and date for any other key or none. Equal when key,
// direction and comparison are (the comparison follows the key).

#include <optional>
#include <string>

#include "LessonaryViewModelKit/foundation/preferences/LVMStoredSortDescriptor.h"
#include "platform/foundation/PFComparisonResult.h"
#include "platform/foundation/PFResult.h"
#include "platform/foundation/PFValue.h"

class MXKAgendaDescriptor;

class LVMSortDescriptor {
 public:
  enum class SortBy : std::int64_t { date = 0, name = 1 };

  LVMSortDescriptor(std::optional<std::string> key, bool ascending);

  static const LVMSortDescriptor& byDate();
  static const LVMSortDescriptor& byName();

  const std::optional<std::string>& key() const { return key_; }
  bool ascending() const { return ascending_; }
  SortBy sortBy() const { return sortBy_; }
  bool isByDate() const { return sortBy_ == SortBy::date; }
  bool isByName() const { return sortBy_ == SortBy::name; }
  LVMSortDescriptor reversingOrder() const { return LVMSortDescriptor(key_, !ascending_); }

  // "chevron.up" (ascending) or "chevron.down" when `field` is this sort's
  // field, otherwise none; the menu's form is none on the desktop build.
  std::optional<std::string> symbolName(SortBy field) const;
  std::optional<std::string> menuSymbolName(SortBy field) const;

  // The two descriptors ordered by the key in this direction.
  PFComparisonResult compare(const MXKAgendaDescriptor& a, const MXKAgendaDescriptor& b) const;

  // The form the preference keeps; none for a sort without a known key.
  std::optional<LVMStoredSortDescriptor> storedForm() const;
  static LVMSortDescriptor withStoredForm(const LVMStoredSortDescriptor& stored);

  bool operator==(const LVMSortDescriptor& other) const {
    return key_ == other.key_ && ascending_ == other.ascending_;
  }

 private:
  std::optional<std::string> key_;
  bool ascending_;
  SortBy sortBy_;
};

// The field's coded form: a dictionary of exactly one key, "date" or
// "name", holding an empty dictionary. Decoding anything else fails with a
// type mismatch ("Invalid number of keys found, expected one.").
PFValue lvm_encodedSortBy(LVMSortDescriptor::SortBy field);
PFResult<LVMSortDescriptor::SortBy> lvm_decodedSortBy(const PFValue& value);
