#pragma once
// The platform mix of members, as the class-session actions read it: 2 when
// their platforms differ; else 0 when all are desktops (2), 1 when all are
// tablets (1), and 3 otherwise (no members, or none with a platform).

#include <cstdint>
#include <vector>

#include "MentorixKit/client/MXKClassMember.h"

std::uint64_t lvm_platformForClassMembers(const std::vector<MXKClassMemberRef>& members);
// The members whose platform is `platform`, in order.
std::vector<MXKClassMemberRef> lvm_classMembersMatchingPlatform(const std::vector<MXKClassMemberRef>& members,
                                                                std::uint64_t platform);
