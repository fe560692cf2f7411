#pragma once
// The students or the teachers of the roster file, fixed when the directory
// is made, so that a search pages through one unchanging list even while
// the roster is edited.
//
// Order: family name, given name (or given name first when asked), then
// account name and identifier, compared the way file browsers sort names;
// the identifier makes the order total, so paging is stable. A search
// string matches the start of the given name, the family name, the full
// name or the account name, ignoring case and accents.

#include <cstddef>
#include <vector>

#include "platform/foundation/PFObject.h"
#include "platform/lessonarykit/vsm/LSKVSMRosterUser.h"
#include "platform/lessonarykit/vsm/LSKVSMUserDirectory.h"

class LSKVSMRosterDirectory : public PFObject, public LSKVSMUserDirectory {
 public:
  // Larger pages are cut to this size; a page size of 0 counts as 1.
  static constexpr std::size_t kMaximumPageSize = 200;

  explicit LSKVSMRosterDirectory(std::vector<LSKVSMRosterUserRef> users);

  LSKVSMUserDirectoryIteratorRef iteratorForSearchStringSortingGivenNameFirstPageSize(
      const std::optional<std::string>& searchString, bool sortingGivenNameFirst, std::size_t pageSize) override;

  std::size_t count() const { return entries_.size(); }

 private:
  struct Entry {
    LSKVSMRosterUserRef user;
    std::string givenName;
    std::string familyName;
    std::string vorelID;
    // Folded (case and accents removed) for matching.
    std::string foldedGivenName;
    std::string foldedFamilyName;
    std::string foldedFullName;
    std::string foldedVorelID;
  };
  std::vector<Entry> entries_;
};
