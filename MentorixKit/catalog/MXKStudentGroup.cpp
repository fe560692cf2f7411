/*
 * Holds the data shared by student groups and the rules for archiving, copying and comparing it.
 * Encoding and decoding use the same four keys, and decoding fills in defaults for what is absent.
 * The member operations are abstract here, so a deep comparison works only on groups that
 * implement them. Copying is split in two so that a derived group can build its own type and reuse
 * the base's field copy.
 */
#include "MentorixKit/catalog/MXKStudentGroup.h"

#include <algorithm>

#include "MentorixKit/catalog/MXKTeacherCreatedGroup.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFUUID.h"

// The base class is known by name for allow-lists; its archives decode as
// teacher-created groups (the only editable kind that catalogs store).
static ::pf_detail::ClassRegistration gStudentGroupRegistration(
    "MXKStudentGroup", "PFObject", [](PFCoder& coder) -> std::shared_ptr<PFObject> {
      // The result is the derived type, whose decoding constructor runs the base one first and
      // then reads the member list.
      return std::make_shared<MXKTeacherCreatedGroup>(coder);
    });

MXKStudentGroup::MXKStudentGroup(FWFControlGroupIdentifierRef courseIdentifier)
    : MXKStudentGroup(PFUUID::UUID().UUIDString(), std::move(courseIdentifier)) {}

MXKStudentGroup::MXKStudentGroup(std::string groupIdentifier, FWFControlGroupIdentifierRef courseIdentifier)
    : courseIdentifier_(std::move(courseIdentifier)), groupIdentifier_(std::move(groupIdentifier)) {}

// Tolerates missing keys: no identifier becomes an empty string, and no name stays absent rather
// than empty.
MXKStudentGroup::MXKStudentGroup(PFCoder& coder) {
  courseIdentifier_ = coder.decodeObjectOfClass<FWFControlGroupIdentifier>("courseIdentifier");
  groupIdentifier_ = coder.decodeStringForKey("groupIdentifier").value_or("");
  groupName_ = coder.decodeStringForKey("groupName");
  PFValue rank = coder.decodeNumberForKey("displayRank");
  // A missing rank becomes 0, the same default as a newly built group, so later comparisons see
  // equal ranks.
  displayRank_ = rank.isNull() ? PFValue(0) : rank;
}

void MXKStudentGroup::encodeWithCoder(PFCoder& coder) const {
  // An absent course or name writes no key at all, which is how the decoder tells a missing name
  // from an empty one.
  if (courseIdentifier_) coder.encodeObject(courseIdentifier_, "courseIdentifier");
  coder.encodeValue(PFValue(groupIdentifier_), "groupIdentifier");
  if (groupName_) coder.encodeValue(PFValue(*groupName_), "groupName");
  coder.encodeValue(displayRank_, "displayRank");
}

std::vector<std::string> MXKStudentGroup::studentIdentifiers() const { PF_ABSTRACT_METHOD(); }

bool MXKStudentGroup::removeStudentsWithIdentifiers(const std::set<std::string>&) { PF_ABSTRACT_METHOD(); }

bool MXKStudentGroup::includesStudentDevicePairIdentifier(const MXKStudentDevicePairIdentifier&) const {
  PF_ABSTRACT_METHOD();
}

// Identifier and course go through the constructor because they have no setters; the copy keeps
// the same identifier.
std::shared_ptr<MXKStudentGroup> MXKStudentGroup::copy() const {
  auto group = std::make_shared<MXKStudentGroup>(groupIdentifier_, courseIdentifier_);
  copyBaseFieldsInto(*group);
  return group;
}

// Catalog name and validity are not carried over: a copy starts with no catalog name and as valid.
// Archives and deep comparisons leave these two out as well.
void MXKStudentGroup::copyBaseFieldsInto(MXKStudentGroup& other) const {
  other.groupName_ = groupName_;
  other.displayRank_ = displayRank_;
}

bool MXKStudentGroup::isDeeplyEqualToGroup(const MXKStudentGroup& other) const {
  // Order and repeats of members don't count: [a, b, a] equals [b, a].
  auto asSet = [](const std::vector<std::string>& v) { return std::set<std::string>(v.begin(), v.end()); };
  return hasEqualFieldsBesidesStudents(other) && asSet(studentIdentifiers()) == asSet(other.studentIdentifiers());
}

// Editability is asked through the virtual method, so groups of different kinds can differ even
// when their stored fields match.
bool MXKStudentGroup::hasEqualFieldsBesidesStudents(const MXKStudentGroup& other) const {
  return PFObjectsEqual(courseIdentifier_.get(), other.courseIdentifier_.get()) &&
         groupIdentifier_ == other.groupIdentifier_ && groupName_ == other.groupName_ &&
         isEditable() == other.isEditable() && displayRank_ == other.displayRank_;
}
