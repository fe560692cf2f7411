#pragma once
// The display names of a roster picker's rows: the user's given and family
// name as the platform's person-name formatter writes them for the present
// locale, with the given name (or the family name) emphasized. Formatted
// once per distinct pair of names for the cache's life (the picker's).
// Main thread.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "LessonaryViewModelKit/foundation/utilities/LVMEmphasizedString.h"
#include "platform/foundation/PFPersonNameFormatter.h"

class MXKStudent;

class LVMUserDirectoryDisplayNameCache {
 public:
  explicit LVMUserDirectoryDisplayNameCache(bool givenNameEmphasized) : givenNameEmphasized_(givenNameEmphasized) {}

  bool isGivenNameEmphasized() const { return givenNameEmphasized_; }
  // The same object for users with the same two names. An empty emphasized
  // name emphasizes nothing (an empty range at 0).
  std::shared_ptr<LVMEmphasizedString> displayNameForUser(const MXKStudent& user);

 private:
  using Key = std::pair<std::optional<std::string>, std::optional<std::string>>;
  bool givenNameEmphasized_;
  PFPersonNameFormatter nameFormatter_;
  std::map<Key, std::shared_ptr<LVMEmphasizedString>> emphasizedNameCache_;
};
