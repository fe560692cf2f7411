/*
 * Turns a list of roster people into a searchable directory. Construction folds each person's
 * names and account name once, so a search only has to fold its own string and compare prefixes. A
 * search filters the entries, sorts the matches and copies their user references into an iterator,
 * which then needs nothing more from the directory. Each page is cut when it is asked for and
 * delivered through the main dispatch.
 */
#include "platform/lessonarykit/vsm/LSKVSMRosterDirectory.h"

#include <algorithm>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/PFStringServices.h"

namespace {

std::string folded(std::string_view s) { return PFFoldedString(s, {.caseInsensitive = true, .diacriticInsensitive = true}); }

// Hands out consecutive slices of a list fixed at creation.
class RosterDirectoryIterator : public PFObject, public LSKVSMUserDirectoryIterator {
 public:
  RosterDirectoryIterator(std::vector<LSKVSMUserRef> users, std::size_t pageSize)
      : users_(std::move(users)), pageSize_(pageSize) {}

  void fetchNextUsersWithCompletion(Completion completion) override {
    PF_ASSERT_MAIN_THREAD();
    PF_PARAMETER_ASSERT(completion);
    // The slice is taken now, so pages come in the order they were asked
    // for; the block holds the page, not the iterator.
    std::size_t count = std::min(pageSize_, users_.size() - next_);
    // `next_` never passes the end of the list because `count` is capped by what is left, so the
    // subtraction above cannot wrap. Five people with a page size of 2 give pages of 2, 2 and 1,
    // and after that empty pages without an error.
    std::vector<LSKVSMUserRef> page(users_.begin() + static_cast<std::ptrdiff_t>(next_),
                                    users_.begin() + static_cast<std::ptrdiff_t>(next_ + count));
    next_ += count;
    PFDispatchMain([completion = std::move(completion), page = std::move(page)]() mutable {
      completion(std::move(page), nullptr);
    });
  }

 private:
  std::vector<LSKVSMUserRef> users_;
  std::size_t pageSize_;
  std::size_t next_ = 0;
};

}  // namespace

LSKVSMRosterDirectory::LSKVSMRosterDirectory(std::vector<LSKVSMRosterUserRef> users) {
  entries_.reserve(users.size());
  for (auto& user : users) {
    // Null references are dropped here, which lets the search dereference `entry.user` unchecked.
    if (!user) continue;
    auto names = user->nameComponents();
    Entry entry;
    entry.givenName = names->givenName();
    entry.familyName = names->familyName();
    entry.vorelID = user->vorelID().value_or("");
    entry.foldedGivenName = folded(entry.givenName);
    entry.foldedFamilyName = folded(entry.familyName);
    entry.foldedFullName = folded(names->fullName());
    entry.foldedVorelID = folded(entry.vorelID);
    // Moved last, because the lines above still read from `user`.
    entry.user = std::move(user);
    entries_.push_back(std::move(entry));
  }
}

LSKVSMUserDirectoryIteratorRef LSKVSMRosterDirectory::iteratorForSearchStringSortingGivenNameFirstPageSize(
    const std::optional<std::string>& searchString, bool sortingGivenNameFirst, std::size_t pageSize) {
  PF_ASSERT_MAIN_THREAD();
  std::string needle = searchString ? folded(*searchString) : std::string();
  std::vector<const Entry*> matches;
  for (const auto& entry : entries_) {
    // An empty needle, from a missing or an empty search string, matches everyone.
    if (needle.empty() || entry.foldedGivenName.starts_with(needle) || entry.foldedFamilyName.starts_with(needle) ||
        entry.foldedFullName.starts_with(needle) || entry.foldedVorelID.starts_with(needle)) {
      matches.push_back(&entry);
    }
  }
  // Sorts on the names as written, not the folded ones. By family name, two people called Lovelace
  // tie on the first key and are then ordered by given name.
  std::sort(matches.begin(), matches.end(), [sortingGivenNameFirst](const Entry* a, const Entry* b) {
    const std::string* keysA[] = {sortingGivenNameFirst ? &a->givenName : &a->familyName,
                                  sortingGivenNameFirst ? &a->familyName : &a->givenName, &a->vorelID};
    const std::string* keysB[] = {sortingGivenNameFirst ? &b->givenName : &b->familyName,
                                  sortingGivenNameFirst ? &b->familyName : &b->givenName, &b->vorelID};
    for (std::size_t i = 0; i < 3; ++i) {
      auto order = PFLocalizedStandardCompare(*keysA[i], *keysB[i]);
      if (order != PFComparisonResult::Same) return order == PFComparisonResult::Ascending;
    }
    return a->user->identifier() < b->user->identifier();
  });
  std::vector<LSKVSMUserRef> users;
  users.reserve(matches.size());
  for (const Entry* entry : matches) users.push_back(entry->user);
  // The lower bound matters: a page size of 0 would return empty pages without ever advancing.
  return std::make_shared<RosterDirectoryIterator>(std::move(users), std::clamp<std::size_t>(pageSize, 1, kMaximumPageSize));
}
