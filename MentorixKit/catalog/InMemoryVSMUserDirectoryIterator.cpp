/*
 * Serves a private copy of the user list page by page, with fetchIndex_ marking the first user not
 * yet delivered. Each fetch copies a slice, moves the index on and then calls the completion.
 */
#include "MentorixKit/catalog/InMemoryVSMUserDirectoryIterator.h"

#include <algorithm>

#include "platform/foundation/PFFormat.h"

InMemoryVSMUserDirectoryIterator::InMemoryVSMUserDirectoryIterator(std::vector<LSKVSMUserRef> users,
                                                                   std::size_t pageSize)
    : users_(std::move(users)), pageSize_(pageSize) {}

void InMemoryVSMUserDirectoryIterator::fetchNextUsersWithCompletion(Completion completion) {
  std::vector<LSKVSMUserRef> page;
  if (fetchIndex_ < users_.size()) {
    // With 150 users and a page size of 40, the pages hold 40, 40, 40 and 30 users. A page size of
    // 0 gives empty pages and never advances.
    std::size_t count = std::min(users_.size() - fetchIndex_, pageSize_);
    auto first = users_.begin() + static_cast<std::ptrdiff_t>(fetchIndex_);
    page.assign(first, first + static_cast<std::ptrdiff_t>(count));
    // Advancing before the completion runs lets the completion itself ask for the next page
    // without getting this one again.
    fetchIndex_ += count;
  }
  if (completion) completion(std::move(page), nullptr);
}

std::string InMemoryVSMUserDirectoryIterator::description() const {
  return PFFormat("<%@: %@>", className(),
                  PFFormat("%@=%@", "pageSize", PFFormat("%lu", static_cast<unsigned long>(pageSize_))) + ", " +
                      PFFormat("%@=%@", "fetchIndex", PFFormat("%lu", static_cast<unsigned long>(fetchIndex_))));
}
