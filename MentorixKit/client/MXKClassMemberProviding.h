#pragma once
// Whatever hands out the members of one class: the class members
// controller, the invited-members controller, the class session controller.

#include <memory>
#include <vector>

#include "MentorixKit/client/MXKClassMember.h"

class MXKClassMemberProviding {
 public:
  virtual ~MXKClassMemberProviding() = default;
  virtual std::vector<MXKClassMemberRef> classMembers() const = 0;
  // The member of a pair; the default knows none.
  virtual MXKClassMemberRef classMemberForStudentDevicePairIdentifier(const MXKStudentDevicePairIdentifier&) const {
    return nullptr;
  }
};
