/*
 * Wraps its own copy of a student group so that equality goes through isDeeplyEqualToGroup, while
 * hashing stays with the group.
 */
#include "MentorixKit/catalog/MXKDeeplyComparableStudentGroup.h"

#include "MentorixKit/catalog/MXKStudentGroup.h"
#include "platform/foundation/PFAssert.h"

MXKDeeplyComparableStudentGroup::MXKDeeplyComparableStudentGroup(
    const std::shared_ptr<const MXKStudentGroup>& underlyingGroup) {
  PF_ASSERT(underlyingGroup != nullptr, "Invalid parameter not satisfying: %@", "underlyingGroup");
  underlyingGroup_ = underlyingGroup->copy();
}

bool MXKDeeplyComparableStudentGroup::isEqual(const PFObject& other) const {
  auto* wrapper = dynamic_cast<const MXKDeeplyComparableStudentGroup*>(&other);
  return wrapper && underlyingGroup_->isDeeplyEqualToGroup(*wrapper->underlyingGroup_);
}

// This may be coarser than equality: unequal wrappers can share a hash, but deeply equal ones must
// not differ in it.
std::size_t MXKDeeplyComparableStudentGroup::hash() const { return underlyingGroup_->hash(); }
