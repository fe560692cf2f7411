/*
 * Sorts class members by the descriptors the caller passes in, with a default set taken from a
 * template shared with other code; the sorter itself keeps no state.
 */
#include "MentorixKit/client/MXKClassMemberSorter.h"

#include "MentorixKit/core/collections/MXKSortDescriptorAdditions.h"

const std::shared_ptr<MXKClassMemberSorter>& MXKClassMemberSorter::sharedSorter() {
  static const auto sorter = std::make_shared<MXKClassMemberSorter>();
  return sorter;
}

std::vector<PFSortDescriptor<MXKClassMemberRef>> MXKClassMemberSorter::defaultSortDescriptors() {
  return mxk_classMemberSortDescriptors<MXKClassMemberRef>();
}

std::vector<MXKClassMemberRef> MXKClassMemberSorter::sortedClassMembersWithClassMembersSortDescriptors(
    std::vector<MXKClassMemberRef> members, const std::vector<PFSortDescriptor<MXKClassMemberRef>>& descriptors) const {
  // members is a copy, so the caller's own list keeps its order.
  PFSortUsingDescriptors(members, descriptors);
  return members;
}
