#pragma once
// A student or teacher directory held in memory: users sorted by family name
// when made; a search sorts them as asked, keeps those whose given name,
// family name or account name starts with the search text (ignoring case)
// and pages through them.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/PFObject.h"
#include "platform/lessonarykit/vsm/LSKVSMUserDirectory.h"

class InMemoryVSMUserDirectory : public PFObject, public LSKVSMUserDirectory {
 public:
  explicit InMemoryVSMUserDirectory(std::vector<LSKVSMUserRef> users);

  // A new directory of one generated user per name of the pool (fresh
  // identifiers each time).
  static std::shared_ptr<InMemoryVSMUserDirectory> premadeUserDirectory();
  // "Given Family" becomes a user with a fresh UUID identifier.
  static LSKVSMUserRef makeUserForFullName(const std::string& fullName);
  // 150 distinct "Given Family" names.
  static const std::vector<std::string>& fullNamePool();

  static std::vector<LSKVSMUserRef> usersWithUsersSortingGivenNameFirst(std::vector<LSKVSMUserRef> users,
                                                                        bool sortingGivenNameFirst);
  static std::vector<LSKVSMUserRef> usersWithUserFilteringBySearch(const std::vector<LSKVSMUserRef>& users,
                                                                   const std::optional<std::string>& search);

  const std::vector<LSKVSMUserRef>& users() const { return users_; }

  LSKVSMUserDirectoryIteratorRef iteratorForSearchStringSortingGivenNameFirstPageSize(
      const std::optional<std::string>& searchString, bool sortingGivenNameFirst, std::size_t pageSize) override;

 private:
  std::vector<LSKVSMUserRef> users_;
};
