#pragma once
// A copy of a student group whose equality compares every field, for
// detecting changes between sets of groups.

#include <memory>

#include "platform/foundation/PFObject.h"

class MXKStudentGroup;

class MXKDeeplyComparableStudentGroup : public PFObject {
 public:
  explicit MXKDeeplyComparableStudentGroup(const std::shared_ptr<const MXKStudentGroup>& underlyingGroup);

  const std::shared_ptr<MXKStudentGroup>& underlyingGroup() const { return underlyingGroup_; }
  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;

 private:
  std::shared_ptr<MXKStudentGroup> underlyingGroup_;
};
