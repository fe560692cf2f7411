/*
 * Both functions compare raw platform values; the first measures every member against the front
 * one, so a single mismatch settles the result.
 */
#include "LessonaryViewModelKit/members/selection/LVMClassMemberPlatform.h"

std::uint64_t lvm_platformForClassMembers(const std::vector<MXKClassMemberRef>& members) {
  // This must come first, since front() needs a member. Platforms {2, 2} give 0, {2, 1} give 2.
  if (members.empty()) return 3;
  const std::uint64_t first = members.front()->platform();
  for (const auto& member : members)
    if (member->platform() != first) return 2;
  if (first == 2) return 0;
  if (first == 1) return 1;
  return 3;
}

std::vector<MXKClassMemberRef> lvm_classMembersMatchingPlatform(const std::vector<MXKClassMemberRef>& members,
                                                                std::uint64_t platform) {
  std::vector<MXKClassMemberRef> matching;
  for (const auto& member : members)
    if (member->platform() == platform) matching.push_back(member);
  return matching;
}
