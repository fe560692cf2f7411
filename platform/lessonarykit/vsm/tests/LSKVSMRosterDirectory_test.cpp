/*
 * Pages and searches small hand-made rosters and compares the identifiers that come back, so the
 * order of each expected list is the sort order under test. A test builds people with `person`,
 * asks the directory for an iterator with a search, a sort and a page size, and then pulls pages
 * through `nextPage`. Completions arrive on the main loop, so a test has to run that loop before
 * it can look at a page.
 */
#include "platform/lessonarykit/vsm/LSKVSMRosterDirectory.h"

#include <gtest/gtest.h>

#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/testing/PFTestSupport.h"

namespace {

LSKVSMRosterUserRef person(std::string id, std::string given, std::string family, std::string vorelID = "") {
  LSKVSMRosterUser::Fields fields;
  fields.identifier = std::move(id);
  fields.nameComponents = std::make_shared<LSKVSMRosterNameComponents>(std::move(given), std::move(family));
  // Set only when one was given, so the other people keep whatever the field holds by default.
  if (!vorelID.empty()) fields.vorelID = std::move(vorelID);
  fields.roles = {LSKVSMRosterUser::Role::Student};
  return std::make_shared<LSKVSMRosterUser>(std::move(fields));
}

// The identifiers follow the listing order, not either name order, so a directory that skipped
// sorting would fail. Two people share the given name Ada, which makes the family name decide
// between them.
std::vector<LSKVSMRosterUserRef> fivePeople() {
  return {person("1", "Ada", "Lovelace", "ada.l@hillside.example"), person("2", "Zoë", "Ångström"),
          person("3", "Emmy", "Noether"), person("4", "Carl", "Gauss"), person("5", "Ada", "Byron")};
}

// Fetches one page, checking that the completion runs later on the main loop.
std::vector<std::string> nextPage(LSKVSMUserDirectoryIterator& iterator) {
  bool done = false;
  std::vector<std::string> ids;
  iterator.fetchNextUsersWithCompletion([&](std::vector<LSKVSMUserRef> users, PFErrorRef error) {
    EXPECT_EQ(error, nullptr);
    for (const auto& user : users) ids.push_back(user->identifier());
    done = true;
  });
  // Nothing has run the loop since the fetch, so `done` can be true here only if the completion
  // was called directly.
  EXPECT_FALSE(done) << "the completion ran inside the call";
  EXPECT_TRUE(PFRunMainLoopUntil([&] { return done; }));
  return ids;
}

// Takes a single page of 100, which is the whole result only while the roster stays at or below
// that size.
std::vector<std::string> everything(LSKVSMUserDirectory& directory, std::optional<std::string> search,
                                    bool givenFirst = false) {
  auto iterator = directory.iteratorForSearchStringSortingGivenNameFirstPageSize(search, givenFirst, 100);
  return nextPage(*iterator);
}

using Ids = std::vector<std::string>;

}  // namespace

TEST(LSKVSMRosterDirectory, PagesOfTheAskedSizeThenEmptyPages) {
  LSKVSMRosterDirectory directory(fivePeople());
  auto iterator = directory.iteratorForSearchStringSortingGivenNameFirstPageSize(std::nullopt, false, 2);
  // Family name order, accents ignored for ordering: Ångström, Byron, Gauss, Lovelace, Noether.
  EXPECT_EQ(nextPage(*iterator), (Ids{"2", "5"}));
  EXPECT_EQ(nextPage(*iterator), (Ids{"4", "1"}));
  EXPECT_EQ(nextPage(*iterator), (Ids{"3"}));
  // Five people in pages of two give 2, 2 and 1. After that the end shows as an empty page without
  // an error, and asking again is allowed.
  EXPECT_EQ(nextPage(*iterator), Ids{});
  EXPECT_EQ(nextPage(*iterator), Ids{});
}

TEST(LSKVSMRosterDirectory, PagesAskedTogetherArriveInOrder) {
  LSKVSMRosterDirectory directory(fivePeople());
  auto iterator = directory.iteratorForSearchStringSortingGivenNameFirstPageSize(std::nullopt, false, 2);
  std::vector<Ids> pages;
  // All three fetches are made before the loop runs, so they are pending together. `pages` grows
  // in the order the completions run, and the comparison below therefore checks delivery order as
  // well as content.
  for (int i = 0; i < 3; ++i) {
    iterator->fetchNextUsersWithCompletion([&](std::vector<LSKVSMUserRef> users, PFErrorRef) {
      Ids ids;
      for (const auto& user : users) ids.push_back(user->identifier());
      pages.push_back(ids);
    });
  }
  iterator.reset();  // pages already asked for still arrive
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return pages.size() == 3; }));
  EXPECT_EQ(pages, (std::vector<Ids>{{"2", "5"}, {"4", "1"}, {"3"}}));
}

TEST(LSKVSMRosterDirectory, SearchIgnoresCaseAndAccentsAndMatchesNameStarts) {
  LSKVSMRosterDirectory directory(fivePeople());
  struct Case {
    std::optional<std::string> search;
    Ids expected;
  };
  // Results keep family name order whatever the search, so "ada" gives Byron (5) before Lovelace
  // (1).
  const Case cases[] = {
      {std::nullopt, {"2", "5", "4", "1", "3"}},
      {"", {"2", "5", "4", "1", "3"}},
      {"ada", {"5", "1"}},          // given names
      {"LOVE", {"1"}},              // family name, any case
      {"zoe", {"2"}},               // "Zoë" without its accent
      {"angst", {"2"}},             // "Ångström"
      {"ada lov", {"1"}},           // across the full name
      {"ada.l@", {"1"}},            // account name
      {"ther", {}},                 // not inside a word
      {"Noether Emmy", {}},         // the full name is given name first here
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.search.value_or("(none)"));
    EXPECT_EQ(everything(directory, c.search), c.expected);
  }
}

TEST(LSKVSMRosterDirectory, GivenNameFirstOrdersByGivenThenFamilyName) {
  LSKVSMRosterDirectory directory(fivePeople());
  // The two Adas come first and the family name splits them, Byron (5) before Lovelace (1); Carl,
  // Emmy and Zoë follow.
  EXPECT_EQ(everything(directory, std::nullopt, /*givenFirst=*/true), (Ids{"5", "1", "4", "3", "2"}));
}

TEST(LSKVSMRosterDirectory, SameNamesKeepOneOrderAcrossSearches) {
  // Listed as b, a, c, while a, b, c is expected under both sorts: equal names fall back to the
  // identifier, not to the listing order.
  std::vector<LSKVSMRosterUserRef> twins = {person("b", "Sam", "Lee"), person("a", "Sam", "Lee"),
                                            person("c", "Sam", "Lee")};
  LSKVSMRosterDirectory directory(twins);
  EXPECT_EQ(everything(directory, std::nullopt), (Ids{"a", "b", "c"}));
  EXPECT_EQ(everything(directory, "sam", true), (Ids{"a", "b", "c"}));
}

TEST(LSKVSMRosterDirectory, PageSizeIsCappedAndNeverZero) {
  std::vector<LSKVSMRosterUserRef> many;
  // Zero padding makes text order equal number order; without it "Number 10" would sort before
  // "Number 2".
  for (int i = 0; i < 250; ++i) many.push_back(person(PFFormat("%03d", i), "Pupil", PFFormat("Number %03d", i)));
  LSKVSMRosterDirectory directory(many);

  auto large = directory.iteratorForSearchStringSortingGivenNameFirstPageSize(std::nullopt, false, 1000);
  EXPECT_EQ(nextPage(*large).size(), LSKVSMRosterDirectory::kMaximumPageSize);
  // 50 is what a cap of 200 leaves of the 250 pupils.
  EXPECT_EQ(nextPage(*large).size(), 50u);

  // A size of zero is raised to one, so the page holds just the first pupil and a caller still
  // moves forward.
  auto zero = directory.iteratorForSearchStringSortingGivenNameFirstPageSize(std::nullopt, false, 0);
  EXPECT_EQ(nextPage(*zero), Ids{"000"});
}
