/*
 * Serves pages from a queue of users that passed the filter, refilling it from the wrapped
 * iterator when it holds less than a page. A refill fetches wrapped pages one after another until
 * at least a page of users is collected or a wrapped page comes back short. The batch then joins
 * the queue, and what exceeds one page waits there for the next call.
 */
#include "MentorixKit/catalog/MXKFilteringUserDirectoryIterator.h"

#include <algorithm>

#include "MentorixKit/catalog/MXKStudent.h"

MXKFilteringUserDirectoryIterator::Users MXKFilteringUserDirectoryIterator::dequeuePage() {
  std::size_t count = std::min(pageSize_, enqueuedUsers_.size());
  Users page(enqueuedUsers_.begin(), enqueuedUsers_.begin() + static_cast<std::ptrdiff_t>(count));
  enqueuedUsers_.erase(enqueuedUsers_.begin(), enqueuedUsers_.begin() + static_cast<std::ptrdiff_t>(count));
  return page;
}

void MXKFilteringUserDirectoryIterator::fetchNextUsersWithCompletion(Completion completion) {
  if (enqueuedUsers_.size() >= pageSize_) {
    completion(dequeuePage(), nullptr);
    return;
  }
  if (doneFetching_) {
    Users rest = std::move(enqueuedUsers_);
    enqueuedUsers_.clear();
    completion(std::move(rest), nullptr);
    return;
  }
  auto self = sharedAs<MXKFilteringUserDirectoryIterator>();
  fetchNextFilteredUsersWithCompletion([self, completion = std::move(completion)](Users batch, PFErrorRef error) {
    if (error) {
      completion(std::nullopt, std::move(error));
      return;
    }
    // Gathering stops below a full page only when the wrapped search has run out. With pages of
    // 10, 6 users kept and a last batch of 8, this call hands out 10 and the next one the
    // remaining 4.
    if (batch.size() < self->pageSize_) self->doneFetching_ = true;
    self->enqueuedUsers_.insert(self->enqueuedUsers_.end(), batch.begin(), batch.end());
    completion(self->dequeuePage(), nullptr);
  });
}

void MXKFilteringUserDirectoryIterator::fetchNextFilteredUsersWithCompletion(BatchCompletion completion) {
  fetchNextFilteredUsersWithCurrentFilteredUsers({}, std::move(completion));
}

void MXKFilteringUserDirectoryIterator::fetchNextFilteredUsersWithCurrentFilteredUsers(Users collected,
                                                                                        BatchCompletion completion) {
  if (collected.size() >= pageSize_) {
    completion(std::move(collected), nullptr);
    return;
  }
  auto self = sharedAs<MXKFilteringUserDirectoryIterator>();
  userDirectoryIterator_->fetchNextUsersWithCompletion(
      [self, collected = std::move(collected), completion = std::move(completion)](
          std::optional<Users> page, PFErrorRef error) mutable {
        if (error) {
          completion({}, std::move(error));
          return;
        }
        // Counted before filtering: a full wrapped page may lose users to the filter, and the
        // reduced count would look like the end of the search.
        std::size_t returned = page ? page->size() : 0;
        if (page)
          for (auto& user : *page)
            if (user && !self->filteredUserIdentifiers_.count(user->studentIdentifier()))
              collected.push_back(std::move(user));
        if (returned < self->pageSize_) {
          completion(std::move(collected), nullptr);
          return;
        }
        self->fetchNextFilteredUsersWithCurrentFilteredUsers(std::move(collected), std::move(completion));
      });
}
