#pragma once
// Orders class members for the member grids; by default by phonetic name,
// full name, student identifier and device identifier (so one student's
// members follow each other by device).

#include <memory>
#include <vector>

#include "MentorixKit/client/MXKClassMember.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFSortDescriptor.h"

class MXKClassMemberSorter : public PFObject {
 public:
  static const std::shared_ptr<MXKClassMemberSorter>& sharedSorter();
  static std::vector<PFSortDescriptor<MXKClassMemberRef>> defaultSortDescriptors();

  std::vector<MXKClassMemberRef> sortedClassMembersWithClassMembersSortDescriptors(
      std::vector<MXKClassMemberRef> members, const std::vector<PFSortDescriptor<MXKClassMemberRef>>& descriptors) const;
};
