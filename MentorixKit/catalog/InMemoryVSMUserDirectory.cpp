/*
 * Generates a fixed population of users and answers searches over it. The name pool feeds
 * makeUserForFullName, whose users go to the constructor to be sorted and stored. A search sorts a
 * copy of that list, filters it and hands the result to a new iterator, so the stored list stays
 * as it was and iterators do not affect one another.
 */
#include "MentorixKit/catalog/InMemoryVSMUserDirectory.h"

#include <algorithm>
#include <sstream>

#include "MentorixKit/catalog/InMemoryVSMUser.h"
#include "MentorixKit/catalog/InMemoryVSMUserDirectoryIterator.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFStringServices.h"
#include "platform/foundation/PFUUID.h"

namespace {
// Search text and candidates both pass through here, which is what makes matching ignore case.
std::string lowercased(std::string_view s) { return PFLocalizedLowercaseString(s); }

// compare() clamps the length to what s holds, so an s shorter than the prefix is simply unequal.
bool hasPrefix(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }
}  // namespace

// Passing false sorts by family name, then given name.
InMemoryVSMUserDirectory::InMemoryVSMUserDirectory(std::vector<LSKVSMUserRef> users)
    : users_(usersWithUsersSortingGivenNameFirst(std::move(users), false)) {}

const std::vector<std::string>& InMemoryVSMUserDirectory::fullNamePool() {
  // The lambda runs once, on the first call; later calls return the same vector.
  static const std::vector<std::string> pool = [] {
    static const char* given[] = {"Aino",  "Bram",  "Carys", "Dario", "Elske", "Fintan", "Greta", "Hollis",
                                  "Ilse",  "Joren", "Kaia",  "Lucan", "Maren", "Nilo",   "Orla"};
    static const char* family[] = {"Abernethy", "Brightwater", "Castellane", "Dunmore",  "Ellery",
                                   "Fairbairn", "Gallowglass", "Hartigan",   "Inchcape", "Juniper"};
    std::vector<std::string> names;
    // Family is the outer loop, so the order is "Aino Abernethy", "Bram Abernethy" and so on, 10
    // times 15 names. Both lists are alphabetical, so the pool is already in family-first order.
    for (const char* f : family)
      for (const char* g : given) names.push_back(std::string(g) + " " + f);
    return names;
  }();
  return pool;
}

LSKVSMUserRef InMemoryVSMUserDirectory::makeUserForFullName(const std::string& fullName) {
  std::istringstream in(fullName);
  std::vector<std::string> parts;
  // Extraction splits on runs of whitespace, so extra spaces do no harm, but a three-word name
  // yields three parts and fails the assertion below. Exactly two parts are needed because both
  // are read by index.
  for (std::string part; in >> part;) parts.push_back(part);
  PF_ASSERT(parts.size() == 2, "Should be a first and a last name");
  return std::make_shared<InMemoryVSMUser>(PFUUID::UUID().UUIDString(),
                                           std::make_shared<InMemoryVSMNameComponents>(parts[0], parts[1]));
}

std::shared_ptr<InMemoryVSMUserDirectory> InMemoryVSMUserDirectory::premadeUserDirectory() {
  std::vector<LSKVSMUserRef> users;
  for (const auto& name : fullNamePool()) users.push_back(makeUserForFullName(name));
  return std::make_shared<InMemoryVSMUserDirectory>(std::move(users));
}

std::vector<LSKVSMUserRef> InMemoryVSMUserDirectory::usersWithUsersSortingGivenNameFirst(
    std::vector<LSKVSMUserRef> users, bool sortingGivenNameFirst) {
  auto keys = [sortingGivenNameFirst](const LSKVSMUserRef& user) {
    auto names = user->nameComponents();
    // A user without name components gets empty keys and so sorts ahead of named users.
    std::string given = names ? names->givenName() : "", family = names ? names->familyName() : "";
    // Pairs compare by first element, then second, so the other name breaks ties. The comparison
    // is by character value, not by locale, and is case-sensitive, unlike the search.
    return sortingGivenNameFirst ? std::make_pair(given, family) : std::make_pair(family, given);
  };
  // Stability keeps users with identical names in their incoming order.
  std::stable_sort(users.begin(), users.end(),
                   [&](const LSKVSMUserRef& a, const LSKVSMUserRef& b) { return keys(a) < keys(b); });
  return users;
}

std::vector<LSKVSMUserRef> InMemoryVSMUserDirectory::usersWithUserFilteringBySearch(
    const std::vector<LSKVSMUserRef>& users, const std::optional<std::string>& search) {
  // No search text means no filtering: the whole list comes back in its given order.
  if (!search || search->empty()) return users;
  std::string needle = lowercased(*search);
  std::vector<LSKVSMUserRef> matching;
  for (const auto& user : users) {
    auto names = user->nameComponents();
    // "gr" finds Greta by given name and "dun" finds Dunmore by family name. "greta.dun" matches
    // through the account name, while "greta d" finds nobody of the pool, since the spaced full
    // name is not tested.
    if ((names && (hasPrefix(lowercased(names->givenName()), needle) ||
                   hasPrefix(lowercased(names->familyName()), needle))) ||
        hasPrefix(lowercased(user->vorelID().value_or("")), needle))
      matching.push_back(user);
  }
  return matching;
}

LSKVSMUserDirectoryIteratorRef InMemoryVSMUserDirectory::iteratorForSearchStringSortingGivenNameFirstPageSize(
    const std::optional<std::string>& searchString, bool sortingGivenNameFirst, std::size_t pageSize) {
  // Sorting comes first and filtering keeps that order, so the pages follow the requested sort.
  auto sorted = usersWithUsersSortingGivenNameFirst(users_, sortingGivenNameFirst);
  return std::make_shared<InMemoryVSMUserDirectoryIterator>(usersWithUserFilteringBySearch(sorted, searchString),
                                                            pageSize);
}
