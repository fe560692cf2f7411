#pragma once
// Hides given user identifiers from a search while still handing out full
// pages: it keeps asking the wrapped iterator until a page is full or the
// wrapped search is exhausted, and keeps the surplus for the next call.
// Errors of the wrapped iterator pass through and leave the kept users in
// place. Completions run on the wrapped iterator's thread.

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "MentorixKit/catalog/MXKUserDirectoryIterator.h"
#include "platform/foundation/PFObject.h"

class MXKFilteringUserDirectoryIterator : public PFObject, public MXKUserDirectoryIterator {
 public:
  MXKFilteringUserDirectoryIterator(MXKUserDirectoryIteratorRef iterator, std::set<std::string> filteredUserIdentifiers,
                                    std::size_t pageSize)
      : userDirectoryIterator_(std::move(iterator)),
        filteredUserIdentifiers_(std::move(filteredUserIdentifiers)),
        pageSize_(pageSize) {}

  void fetchNextUsersWithCompletion(Completion completion) override;

  bool isDoneFetching() const { return doneFetching_; }
  std::size_t enqueuedUserCount() const { return enqueuedUsers_.size(); }

 private:
  using Users = std::vector<std::shared_ptr<MXKStudent>>;
  using BatchCompletion = std::function<void(Users users, PFErrorRef error)>;

  void fetchNextFilteredUsersWithCompletion(BatchCompletion completion);
  void fetchNextFilteredUsersWithCurrentFilteredUsers(Users collected, BatchCompletion completion);
  // Hands out the first page of the enqueued users.
  Users dequeuePage();

  MXKUserDirectoryIteratorRef userDirectoryIterator_;
  std::set<std::string> filteredUserIdentifiers_;
  std::size_t pageSize_;
  Users enqueuedUsers_;
  bool doneFetching_ = false;
};
