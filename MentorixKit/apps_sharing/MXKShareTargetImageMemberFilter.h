#pragma once
// Picks the people whose pictures make a share target's icon: sorted as the
// class shows them, at most three.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class MXKStudent;

class MXKShareTargetImageMemberFilter {
 public:
  static constexpr std::size_t kMaximumMembers = 3;

  // Sorted by phonetic full name, full name, then identifier; the first three.
  static std::vector<std::shared_ptr<MXKStudent>> shareTargetImageMembersForStudents(
      std::vector<std::shared_ptr<MXKStudent>> students);

  // The class's order of people: phonetic full name, full name (an absent
  // one first), then identifier, by localized standard comparison.
  struct SortKey {
    const std::optional<std::string>& phoneticFullName;
    const std::optional<std::string>& fullName;
    const std::string& identifier;
  };
  static bool isOrderedBefore(const SortKey& a, const SortKey& b);

  template <class T>
  static std::vector<T> filterToMaxShareTargetImageMembers(std::vector<T> members) {
    if (members.size() > kMaximumMembers) members.resize(kMaximumMembers);
    return members;
  }
};
