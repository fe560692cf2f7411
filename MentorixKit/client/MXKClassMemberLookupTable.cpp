/*
 * Fills a map from student identifier to member on the first lookup and answers from it from then
 * on; an unknown student gives null.
 */
#include "MentorixKit/client/MXKClassMemberLookupTable.h"

#include "platform/foundation/PFAssert.h"

MXKClassMemberLookupTable::MXKClassMemberLookupTable(std::shared_ptr<MXKClassMemberProviding> provider)
    : provider_(std::move(provider)) {
  PF_ASSERT(provider_, "Invalid parameter not satisfying: %@", "classMemberProvider");
}

MXKClassMemberRef MXKClassMemberLookupTable::classMemberForStudentIdentifier(const std::string& studentIdentifier) {
  // The optional marks the snapshot as taken, so a provider without members is still asked just
  // once.
  if (!membersByStudentIdentifier_) {
    membersByStudentIdentifier_.emplace();
    for (const auto& member : provider_->classMembers())
      if (member) (*membersByStudentIdentifier_)[member->studentIdentifier()] = member;
  }
  auto it = membersByStudentIdentifier_->find(studentIdentifier);
  return it == membersByStudentIdentifier_->end() ? nullptr : it->second;
}
