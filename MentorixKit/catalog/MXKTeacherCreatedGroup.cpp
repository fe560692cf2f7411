/*
 * Implements the group kind that holds an explicit list of student identifiers. The code here
 * keeps that list free of repeats and in first-seen order, whether it comes from an archive, the
 * setter or a copy. Changes made through the setter or a removal are announced to observers under
 * one key, and valueForKey answers the same key.
 */
#include "MentorixKit/catalog/MXKTeacherCreatedGroup.h"

#include <algorithm>
#include <unordered_set>

#include "MentorixKit/catalog/MXKCatalogCoding.h"
#include "MentorixKit/protocol/MXKStudentDevicePairIdentifier.h"
#include "platform/foundation/PFCoder.h"

PF_REGISTER_CLASS(MXKTeacherCreatedGroup, MXKStudentGroup);

namespace {
// insert reports whether the identifier was new, so the first occurrence wins: [b, a, b] becomes
// [b, a].
std::vector<std::string> distinctInOrder(const std::vector<std::string>& identifiers) {
  std::vector<std::string> distinct;
  std::unordered_set<std::string> seen;
  for (const auto& identifier : identifiers) {
    if (seen.insert(identifier).second) distinct.push_back(identifier);
  }
  return distinct;
}
}  // namespace

// Repeats in an archive are dropped too, and a missing list gives a group without members.
MXKTeacherCreatedGroup::MXKTeacherCreatedGroup(PFCoder& coder) : MXKStudentGroup(coder) {
  members_ = distinctInOrder(mxk_catalog_coding::decodeStrings(coder, "studentIdentifiers").value_or(
      std::vector<std::string>()));
}

void MXKTeacherCreatedGroup::encodeWithCoder(PFCoder& coder) const {
  MXKStudentGroup::encodeWithCoder(coder);
  mxk_catalog_coding::encodeOptionalStrings(coder, members_, "studentIdentifiers");
}

void MXKTeacherCreatedGroup::setStudentIdentifiers(const std::vector<std::string>& identifiers) {
  // Setting the identical list again notifies nobody.
  if (identifiers == members_) return;
  willChangeValueForKey("studentIdentifiers");
  members_ = distinctInOrder(identifiers);
  didChangeValueForKey("studentIdentifiers");
}

// Keeps the order of those who remain and tells whether anyone left: removing {b, x} from [a, b,
// c] leaves [a, c] and returns true.
bool MXKTeacherCreatedGroup::removeStudentsWithIdentifiers(const std::set<std::string>& identifiers) {
  willChangeValueForKey("studentIdentifiers");
  auto before = members_.size();
  members_.erase(std::remove_if(members_.begin(), members_.end(),
                                [&](const std::string& member) { return identifiers.count(member) > 0; }),
                 members_.end());
  didChangeValueForKey("studentIdentifiers");
  return members_.size() != before;
}

// Matches on the student half of the pair alone; the device plays no part.
bool MXKTeacherCreatedGroup::includesStudentDevicePairIdentifier(const MXKStudentDevicePairIdentifier& pair) const {
  return std::find(members_.begin(), members_.end(), pair.studentIdentifier()) != members_.end();
}

std::shared_ptr<MXKStudentGroup> MXKTeacherCreatedGroup::copy() const {
  auto group = std::make_shared<MXKTeacherCreatedGroup>(groupIdentifier(), courseIdentifier());
  copyBaseFieldsInto(*group);
  // Assigned directly: the source list is already distinct, and a new copy has no observers to
  // notify.
  group->members_ = members_;
  return group;
}

// Members aren't a base field, so their key is answered here and other keys go to the base.
PFValue MXKTeacherCreatedGroup::valueForKey(std::string_view key) const {
  if (key == "studentIdentifiers") return PFValue(PFValue::Array(members_.begin(), members_.end()));
  return PFObservable::valueForKey(key);
}
