// The user directories: the in-memory school directory, the adapters to
// student records, the filtering decorator and the add-students descriptor.
#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <string>
#include <vector>

#include "MentorixKit/catalog/InMemoryVSMOrganization.h"
#include "MentorixKit/catalog/InMemoryVSMRosterProvider.h"
#include "MentorixKit/catalog/InMemoryVSMUser.h"
#include "MentorixKit/catalog/InMemoryVSMUserDirectory.h"
#include "MentorixKit/catalog/MXKAddStudentsViewModelDescriptor.h"
#include "MentorixKit/catalog/MXKFilteringUserDirectory.h"
#include "MentorixKit/catalog/MXKFilteringUserDirectoryIterator.h"
#include "MentorixKit/catalog/MXKLocation.h"
#include "MentorixKit/catalog/MXKRosterProviderBackedLocationProvider.h"
#include "MentorixKit/catalog/MXKRosterProviderBackedUserDirectoryProvider.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/catalog/MXKVSMUserDirectoryBackedUserDirectory.h"
#include "platform/lessonarykit/LSKError.h"

namespace {

using Names = std::vector<std::string>;

// Keeps the order of the names, so a test can tell the order it put in from the order a directory
// gives back.
std::vector<LSKVSMUserRef> usersNamed(const Names& fullNames) {
  std::vector<LSKVSMUserRef> users;
  for (const auto& name : fullNames) users.push_back(InMemoryVSMUserDirectory::makeUserForFullName(name));
  return users;
}

// Fetches pages until an empty one (or an error), returning the page sizes.
std::vector<std::size_t> pageSizes(const MXKUserDirectoryIteratorRef& iterator, int maxPages = 10) {
  // The limit on pages ends the loop even if an iterator never hands out an empty page.
  std::vector<std::size_t> sizes;
  for (int i = 0; i < maxPages; ++i) {
    // Stays empty unless the completion runs before the call returns, which separates "not
    // answered" from "answered with no users".
    std::optional<std::size_t> size;
    iterator->fetchNextUsersWithCompletion([&](auto users, PFErrorRef error) {
      EXPECT_EQ(error, nullptr);
      // A missing list counts as 0, so an error also ends the loop, after the check above has
      // failed.
      size = users ? users->size() : 0;
    });
    EXPECT_TRUE(size.has_value()) << "the completion ran inside the call";
    // The check above records a failure but does not stop the function, so this guard is needed
    // before the size is dereferenced.
    if (!size) break;
    // The size is stored before the test for zero, so a complete run ends in 0, as in {2, 2, 1,
    // 0}.
    sizes.push_back(*size);
    if (*size == 0) break;
  }
  return sizes;
}

Names fullNames(const std::vector<LSKVSMUserRef>& users) {
  Names names;
  for (const auto& user : users) names.push_back(user->nameComponents()->fullName());
  return names;
}

TEST(InMemoryDirectory, PagesAreConsecutiveSlicesThenEmpty) {
  // Five users by two end in a short page. Four by two divide evenly, so the end shows only in the
  // empty page that follows the second full one.
  struct Case {
    std::size_t users;
    std::size_t pageSize;
    std::vector<std::size_t> pages;
  };
  for (const Case& c : {Case{5, 2, {2, 2, 1, 0}}, Case{4, 2, {2, 2, 0}}, Case{3, 1, {1, 1, 1, 0}}}) {
    Names names;
    for (std::size_t i = 0; i < c.users; ++i) names.push_back("Given" + std::to_string(i) + " Family");
    auto directory = std::make_shared<MXKVSMUserDirectoryBackedUserDirectory>(
        std::make_shared<InMemoryVSMUserDirectory>(usersNamed(names)));
    auto iterator = directory->iteratorForSearchStringSortingGivenNameFirstPageSize(std::nullopt, false, c.pageSize);
    EXPECT_EQ(pageSizes(iterator), c.pages) << c.users << " users, page size " << c.pageSize;
  }

  // The premade directory: 150 users.
  auto premade = InMemoryVSMRosterProvider::sharedProvider()->studentDirectoryForLocationIDs(std::nullopt);
  auto iterator = std::make_shared<MXKVSMUserDirectoryBackedUserDirectory>(premade)
                      ->iteratorForSearchStringSortingGivenNameFirstPageSize("", false, 40);
  // 150 users make three pages of 40 and one of 30. The empty search text finds everyone, just as
  // no search text does.
  EXPECT_EQ(pageSizes(iterator), (std::vector<std::size_t>{40, 40, 40, 30, 0}));
}

TEST(InMemoryDirectory, PagesCarryStudentRecordsInSortedOrderWithoutRepeats) {
  auto directory = std::make_shared<MXKVSMUserDirectoryBackedUserDirectory>(
      InMemoryVSMUserDirectory::premadeUserDirectory());
  // With 64 to a page, the three fetches below bring 64, 64 and 22 users, 150 in all.
  auto iterator = directory->iteratorForSearchStringSortingGivenNameFirstPageSize(std::nullopt, true, 64);
  std::vector<std::shared_ptr<MXKStudent>> all;
  for (int i = 0; i < 3; ++i)
    iterator->fetchNextUsersWithCompletion([&](auto users, PFErrorRef) {
      // Inside a lambda this leaves only the lambda, not the test, so the total is checked again
      // after the loop.
      ASSERT_TRUE(users);
      all.insert(all.end(), users->begin(), users->end());
    });
  ASSERT_EQ(all.size(), 150u);
  std::set<std::string> identifiers;
  for (std::size_t i = 0; i < all.size(); ++i) {
    identifiers.insert(all[i]->studentIdentifier());
    if (i) {
      // Pairs compare by given name and then by family name, the order asked for above. Equal
      // neighbours are allowed.
      auto previous = std::make_pair(*all[i - 1]->givenName(), *all[i - 1]->familyName());
      EXPECT_LE(previous, std::make_pair(*all[i]->givenName(), *all[i]->familyName()));
    }
  }
  // A set keeps one of each identifier, so a user handed out on two pages would make it smaller
  // than 150.
  EXPECT_EQ(identifiers.size(), 150u);
}

TEST(InMemoryDirectory, SearchMatchesTheStartOfGivenFamilyOrAccountNameIgnoringCase) {
  // One given name starts in lower case, so sorting by family name and ignoring case are both put
  // to use.
  auto users = usersNamed({"anna Berg", "Bert Alder", "Carl Dunn", "Dora Mann", "Ebba Kahn"});
  struct Case {
    std::optional<std::string> search;
    Names found;
  };
  for (const Case& c : {Case{"a", {"Bert Alder", "anna Berg"}},
                        Case{"A", {"Bert Alder", "anna Berg"}},
                        Case{"dor", {"Dora Mann"}},
                        Case{"ann", {"anna Berg"}},     // not "Mann": no match inside a word
                        Case{"carl.dunn@", {"Carl Dunn"}},  // the account name
                        Case{"anna berg", {}},           // no match across the space
                        Case{"a ", {}},
                        Case{"", {"Bert Alder", "anna Berg", "Carl Dunn", "Ebba Kahn", "Dora Mann"}},
                        Case{std::nullopt, {"Bert Alder", "anna Berg", "Carl Dunn", "Ebba Kahn", "Dora Mann"}}}) {
    // Filtering keeps the order it is given, so the users are sorted first. The expected lists
    // follow the family names: Alder, Berg, Dunn, Kahn, Mann.
    auto sorted = InMemoryVSMUserDirectory::usersWithUsersSortingGivenNameFirst(users, false);
    EXPECT_EQ(fullNames(InMemoryVSMUserDirectory::usersWithUserFilteringBySearch(sorted, c.search)), c.found)
        << c.search.value_or("(none)");
  }
}

TEST(InMemoryDirectory, SortingUsesTheSecondKeyOnlyOnATie) {
  auto users = usersNamed({"Sam Young", "Sam Abel", "Ada Young"});
  // Given names put Ada first; the two Sams tie, and Abel comes before Young.
  EXPECT_EQ(fullNames(InMemoryVSMUserDirectory::usersWithUsersSortingGivenNameFirst(users, true)),
            (Names{"Ada Young", "Sam Abel", "Sam Young"}));
  // Family names put Abel first; the two Youngs tie, and Ada comes before Sam.
  EXPECT_EQ(fullNames(InMemoryVSMUserDirectory::usersWithUsersSortingGivenNameFirst(users, false)),
            (Names{"Sam Abel", "Ada Young", "Sam Young"}));
}

TEST(InMemoryDirectory, PoolAndPremadeDirectories) {
  const auto& pool = InMemoryVSMUserDirectory::fullNamePool();
  EXPECT_EQ(pool.size(), 150u);
  // The set drops repeats, so an equal count means that no full name occurs twice in the pool.
  EXPECT_EQ(std::set<std::string>(pool.begin(), pool.end()).size(), 150u);

  auto& provider = *InMemoryVSMRosterProvider::sharedProvider();
  // The cast reaches users(), which this test needs in order to compare whole directories instead
  // of pages.
  auto first = std::dynamic_pointer_cast<InMemoryVSMUserDirectory>(provider.studentDirectoryForLocationIDs(std::nullopt));
  auto second = std::dynamic_pointer_cast<InMemoryVSMUserDirectory>(provider.studentDirectoryForLocationIDs(std::nullopt));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(fullNames(first->users()), fullNames(second->users()));
  // Each request builds its users anew: the names and their order agree but the identifiers do
  // not, so an identifier taken from one directory cannot be looked up in another.
  EXPECT_NE(first->users()[0]->identifier(), second->users()[0]->identifier());

  auto user = std::dynamic_pointer_cast<InMemoryVSMUser>(first->users()[0]);
  ASSERT_TRUE(user);
  auto names = user->nameComponents();
  // The account name starts with the given and family names joined by a dot, which is what lets a
  // search such as "carl.dunn@" find its user.
  EXPECT_EQ(*user->vorelID(), names->givenName() + "." + names->familyName() + "@example.edu");
  EXPECT_EQ(names->monogram(), names->givenName().substr(0, 1) + names->familyName().substr(0, 1));
  EXPECT_EQ(*names->phoneticFullName(), "<phonetic: " + names->fullName() + ">");
}

TEST(InMemoryDirectory, ManageableLocationsAreKeptOnceAndMappedInOrder) {
  auto provider = std::make_shared<InMemoryVSMRosterProvider>();
  auto north = std::make_shared<MXKLocation>("North Campus", "north");
  provider->addManageableLocation(north);
  provider->addManageableLocation(north);
  // This is a different object with the same name and identifier, so the repeat must be recognised
  // by content and not by pointer.
  provider->addManageableLocation(std::make_shared<MXKLocation>("North Campus", "north"));
  provider->addManageableLocation(std::make_shared<MXKLocation>("South Campus", "south"));
  auto locations = MXKRosterProviderBackedLocationProvider(provider).locations();
  // Four additions leave two locations, in the order in which each was first added.
  ASSERT_EQ(locations.size(), 2u);
  EXPECT_EQ(locations[0]->identifier(), "north");
  EXPECT_EQ(locations[1]->identifier(), "south");
}

TEST(InMemoryDirectory, OrganizationsAreEqualByUUIDAndOnlyWithinTheClass) {
  // Adds nothing to its base, so the class is the only thing that differs in the comparisons
  // below.
  class Derived : public InMemoryVSMOrganization {
   public:
    using InMemoryVSMOrganization::InMemoryVSMOrganization;
  };
  PFUUID uuid = PFUUID::UUID();
  InMemoryVSMOrganization a(uuid), b(uuid), other;
  Derived derived(uuid);
  EXPECT_TRUE(a.isEqual(b));
  EXPECT_EQ(a.hash(), b.hash());
  EXPECT_EQ(a.name(), "InMemoryVSMOrganization");
  EXPECT_FALSE(a.isEqual(other));
  EXPECT_FALSE(a.isEqual(derived));
  // Checked from both sides, because equality has to give the same answer whichever object is
  // asked.
  EXPECT_FALSE(derived.isEqual(a));
}

// An underlying iterator that hands out scripted pages (or errors), counting calls.
class ScriptedIterator : public PFObject, public MXKUserDirectoryIterator {
 public:
  // When an error is set, it is the answer and the identifiers are ignored.
  struct Step {
    Names identifiers;
    PFErrorRef error;
  };
  explicit ScriptedIterator(std::deque<Step> steps) : steps_(std::move(steps)) {}
  void fetchNextUsersWithCompletion(Completion completion) override {
    ++calls;
    // A script that has run out behaves like a finished search: an empty page and no error. The
    // call is counted all the same.
    if (steps_.empty()) return completion(std::vector<std::shared_ptr<MXKStudent>>{}, nullptr);
    // Copied before the pop, which destroys the front element. Popping before the completion runs
    // means that a fetch made from inside it would get the next step.
    auto step = steps_.front();
    steps_.pop_front();
    if (step.error) return completion(std::nullopt, step.error);
    std::vector<std::shared_ptr<MXKStudent>> page;
    for (const auto& identifier : step.identifiers) page.push_back(std::make_shared<MXKStudent>(identifier));
    completion(page, nullptr);
  }
  int calls = 0;

 private:
  std::deque<Step> steps_;
};

struct Fetched {
  Names identifiers;
  PFErrorRef error;
};

// Turns one fetch into a plain value. It needs a completion that runs inside the call, and the
// flag tells a missing answer from an empty page, since both leave the list empty.
Fetched fetch(MXKUserDirectoryIterator& iterator) {
  Fetched fetched;
  bool called = false;
  iterator.fetchNextUsersWithCompletion([&](auto users, PFErrorRef error) {
    called = true;
    fetched.error = error;
    if (users)
      for (const auto& user : *users) fetched.identifiers.push_back(user->studentIdentifier());
  });
  EXPECT_TRUE(called);
  return fetched;
}

TEST(FilteringDirectory, HiddenUsersDoNotShortenPages) {
  auto underlying = std::make_shared<ScriptedIterator>(
      std::deque<ScriptedIterator::Step>{{{"a", "b", "c"}, nullptr}, {{"d"}, nullptr}});
  auto filtering = std::make_shared<MXKFilteringUserDirectoryIterator>(underlying, std::set<std::string>{"a", "c"}, 3);
  // The first page leaves only "b" of three, so the filter asks again and adds "d". That page has
  // one user where three were asked for, so the search is known to be over.
  EXPECT_EQ(fetch(*filtering).identifiers, (Names{"b", "d"}));
  EXPECT_EQ(fetch(*filtering).identifiers, Names{});
  EXPECT_EQ(underlying->calls, 2) << "the short page ended the underlying search";

  // Over the in-memory directory: five users, two hidden, page size 2.
  auto users = usersNamed({"Aa One", "Bb Two", "Cc Three", "Dd Four", "Ee Five"});
  // Hiding goes by identifier, and identifiers exist only once the users are made, so the names
  // are turned into identifiers below.
  Names hiddenNames{"Bb Two", "Dd Four"};
  std::set<std::string> hidden;
  for (const auto& user : users)
    if (std::find(hiddenNames.begin(), hiddenNames.end(), user->nameComponents()->fullName()) != hiddenNames.end())
      hidden.insert(user->identifier());
  MXKFilteringUserDirectory directory(
      std::make_shared<MXKVSMUserDirectoryBackedUserDirectory>(std::make_shared<InMemoryVSMUserDirectory>(users)),
      hidden);
  // Three users stay visible, Aa, Cc and Ee, so the pages hold two and one and are followed by an
  // empty one.
  EXPECT_EQ(pageSizes(directory.iteratorForSearchStringSortingGivenNameFirstPageSize(std::nullopt, true, 2)),
            (std::vector<std::size_t>{2, 1, 0}));
}

TEST(FilteringDirectory, ALastPageOfExactlyThePageSizeIsHandedOutThenOneMoreAskGivesEmpty) {
  auto underlying = std::make_shared<ScriptedIterator>(std::deque<ScriptedIterator::Step>{{{"a", "b"}, nullptr}});
  auto filtering = std::make_shared<MXKFilteringUserDirectoryIterator>(underlying, std::set<std::string>{}, 2);
  EXPECT_EQ(fetch(*filtering).identifiers, (Names{"a", "b"}));
  // Two users fill the page of two, so one call is enough, but a full page does not tell whether
  // more will follow.
  EXPECT_EQ(underlying->calls, 1);
  EXPECT_EQ(fetch(*filtering).identifiers, Names{});
  EXPECT_EQ(underlying->calls, 2);
  // Only the empty second page marks the search as finished.
  EXPECT_TRUE(filtering->isDoneFetching());
}

TEST(FilteringDirectory, AnErrorPassesThroughAndKeepsTheEnqueuedUsers) {
  auto failure = LSKErrorWithCodeAndUserInfo(12, {});
  auto underlying = std::make_shared<ScriptedIterator>(std::deque<ScriptedIterator::Step>{
      {{"a", "b", "c"}, nullptr}, {{}, failure}, {{"d"}, nullptr}});
  auto filtering = std::make_shared<MXKFilteringUserDirectoryIterator>(underlying, std::set<std::string>{"a"}, 3);
  // First batch: b, c (a hidden), then the next page fails: the users
  // collected so far are dropped with the error.
  auto first = fetch(*filtering);
  EXPECT_EQ(first.error, failure);
  EXPECT_TRUE(first.identifiers.empty());
  // Neither "b" nor "c" was put back in the queue, so the next fetch starts with "d".
  EXPECT_EQ(filtering->enqueuedUserCount(), 0u);
  // The next fetch goes on from where the underlying search stands.
  EXPECT_EQ(fetch(*filtering).identifiers, Names{"d"});

  // With users already enqueued, an error leaves them in place.
  auto second = std::make_shared<ScriptedIterator>(std::deque<ScriptedIterator::Step>{
      {{"a", "b", "c"}, nullptr}, {{"d", "e", "f"}, nullptr}, {{}, failure}, {{"g"}, nullptr}});
  auto kept = std::make_shared<MXKFilteringUserDirectoryIterator>(second, std::set<std::string>{"a"}, 3);
  // The first page gives "b" and "c", one short of three, so a second is fetched. Of the five
  // visible users three are handed out, and "e" and "f" wait in the queue.
  EXPECT_EQ(fetch(*kept).identifiers, (Names{"b", "c", "d"}));
  EXPECT_EQ(kept->enqueuedUserCount(), 2u);
  EXPECT_EQ(fetch(*kept).error, failure);
  EXPECT_EQ(kept->enqueuedUserCount(), 2u);
  // The two waiting users come first and "g" fills the page, so the failed fetch in between lost
  // nobody.
  EXPECT_EQ(fetch(*kept).identifiers, (Names{"e", "f", "g"}));
}

TEST(AddStudentsDescriptor, EqualOnlyWithTheSameStudentsAndFlag) {
  MXKAddStudentsViewModelDescriptor a({"s-1", "s-2"}, true), b({"s-1", "s-2"}, true), inactive({"s-1", "s-2"}, false),
      others({"s-2"}, true);
  EXPECT_TRUE(a.isEqual(b));
  EXPECT_EQ(a.hash(), b.hash());
  EXPECT_FALSE(a.isEqual(inactive));
  EXPECT_FALSE(a.isEqual(others));
  // The text lists the identifiers in the order given and writes the flag as YES.
  EXPECT_EQ(a.description(), "<MXKAddStudentsViewModelDescriptor: studentIdentifiers=(s-1, s-2), active=YES>");
}

}  // namespace
