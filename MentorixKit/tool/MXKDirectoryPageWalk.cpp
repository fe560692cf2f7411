/*
 * Collects a paged directory search into one list by having each page's callback start the next
 * fetch. The iterator, the users so far and the completion move from one callback to the next, so
 * no outside state is needed.
 */
#include "MentorixKit/tool/MXKDirectoryPageWalk.h"

#include <utility>

#include "platform/foundation/PFAssert.h"

namespace {

void fetchNextPage(MXKUserDirectoryIteratorRef iterator, std::vector<std::shared_ptr<MXKStudent>> collected,
                   MXKDirectoryPageWalkCompletion completion) {
  // Taken before the capture below moves `iterator` into the callback; the call cannot rely on the
  // emptied reference.
  auto* raw = iterator.get();
  raw->fetchNextUsersWithCompletion(
      [iterator = std::move(iterator), collected = std::move(collected), completion = std::move(completion)](
          std::optional<std::vector<std::shared_ptr<MXKStudent>>> users, PFErrorRef error) mutable {
        // Tested before the users, so a failure on a later page is not mistaken for the end of the
        // list.
        if (error) return completion({}, error);
        if (!users || users->empty()) return completion(std::move(collected), nullptr);
        // A short page does not end the walk: pages of 100, 100 and 30 users need a fourth, empty
        // fetch before the 230 are handed over.
        collected.insert(collected.end(), users->begin(), users->end());
        fetchNextPage(std::move(iterator), std::move(collected), std::move(completion));
      });
}

}  // namespace

void mxk_fetchAllUsersFromDirectoryIterator(const MXKUserDirectoryIteratorRef& iterator,
                                            MXKDirectoryPageWalkCompletion completion) {
  PF_PARAMETER_ASSERT(iterator != nullptr);
  PF_PARAMETER_ASSERT(completion != nullptr);
  fetchNextPage(iterator, {}, std::move(completion));
}
