#pragma once
// The agenda library's sort order as the preferences keep it: a sort key
// from a fixed list and a direction. The comparison belongs to the key (dates
// compare as dates, names in the locale's file-name order), so nothing read
// back from the store can choose what code sorts.

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/PFValue.h"

class LVMStoredSortDescriptor {
 public:
  static constexpr std::string_view LastModificationDateKey = "lastModificationDate";
  static constexpr std::string_view DisplayNameKey = "displayName";

  // Nothing for a key outside the list.
  static std::optional<LVMStoredSortDescriptor> descriptorWithKeyAscending(std::string_view key, bool ascending);

  const std::string& key() const { return key_; }
  bool ascending() const { return ascending_; }

  // The stored form: {"key": <key>, "ascending": <bool>}.
  PFValue propertyListValue() const;
  // Nothing for anything but a dictionary of exactly those two entries with
  // a listed key and a boolean.
  static std::optional<LVMStoredSortDescriptor> descriptorWithPropertyListValue(const PFValue& value);

  bool operator==(const LVMStoredSortDescriptor&) const = default;

 private:
  LVMStoredSortDescriptor(std::string key, bool ascending) : key_(std::move(key)), ascending_(ascending) {}
  std::string key_;
  bool ascending_;
};
