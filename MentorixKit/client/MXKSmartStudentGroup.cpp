/*
 * Builds the automatic groups of a class and keeps their membership as student and device pairs.
 * The factories hand their name, members and platform to the main constructor, which reduces the
 * members to a list of distinct pairs; copying and decoding start from the shorter constructors
 * and fill in the rest. That pair list is the shared state: student identifiers, inclusion tests,
 * deep comparison and the archive are all worked out from it. It must stay free of nulls and
 * duplicates, because the comparisons rely on equal sizes meaning equal sets. Changes after
 * construction go through the setter, which also drops the cached student identifiers and notifies
 * observers.
 */
#include "MentorixKit/client/MXKSmartStudentGroup.h"

#include <algorithm>
#include <typeinfo>
#include <unordered_set>

#include "MentorixKit/apps_sharing/MXKApplicationDescriptor.h"
#include "MentorixKit/core/graphics/MXKImages.h"
#include "MentorixKit/core/storage/MXKCoderAdditions.h"
#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFLocalizedString.h"

PF_REGISTER_CLASS(MXKSmartStudentGroup, MXKStudentGroup);

// The first string of each entry is the key the factories below pass with the table name, so a key
// changed here must change there too. "Locked" is looked up in a table of its own.
PF_LOCALIZED_TABLE("Localizable", {{"All Students", "All Students"},
                                   {"Low Battery", "Low Battery"},
                                   {"Slatex", "Slatex"},
                                   {"Deskon", "Deskon"},
                                   {"Offline", "Offline"},
                                   {"Remote", "Remote"},
                                   {"Nearby", "Nearby"},
                                   {"Other Apps", "Other Apps"}});
PF_LOCALIZED_TABLE("SmartGroupNames", {{"Locked", "Locked"}});

namespace {
// Pairs by value, for removing repeats in one pass: the status groups are
// remade for the whole class on every member change.
struct SmartGroupPairHash {
  // Must agree with SmartGroupPairEqual: pairs that compare equal have to hash alike, or a
  // duplicate lands in another bucket and is kept.
  std::size_t operator()(const MXKStudentDevicePairIdentifier* pair) const { return pair->hash(); }
};
// Compares the pairs behind the pointers, so two separate objects for the same student and device
// count as one. The lookup does not own its entries: whatever holds the pairs must outlive it.
struct SmartGroupPairEqual {
  bool operator()(const MXKStudentDevicePairIdentifier* a, const MXKStudentDevicePairIdentifier* b) const {
    return a->isEqualToStudentDevicePairIdentifier(*b);
  }
};
using SmartGroupPairLookup = std::unordered_set<const MXKStudentDevicePairIdentifier*, SmartGroupPairHash, SmartGroupPairEqual>;

// Looks the name up once, when the group is made, and stores the resulting text in the group. Also
// used for "Other Apps", which is not one of the eight status groups.
std::shared_ptr<MXKSmartStudentGroup> makeStatusGroup(const char* identifier, const char* nameKey, const char* table,
                                                      const MXKSmartStudentGroup::Members& members,
                                                      FWFControlGroupIdentifierRef course, std::uint64_t platform) {
  return std::make_shared<MXKSmartStudentGroup>(identifier, std::move(course), PFLocalizedString(nameKey, table, ""),
                                                members, platform);
}
}  // namespace

MXKSmartStudentGroup::MXKSmartStudentGroup(std::string groupIdentifier, FWFControlGroupIdentifierRef courseIdentifier,
                                           std::optional<std::string> name,
                                           const std::vector<MXKClassMemberRef>& classMembers, std::uint64_t platform)
    : MXKStudentGroup(std::move(groupIdentifier), std::move(courseIdentifier)), platform_(platform) {
  // The name is stored through the base's setter; an empty optional leaves the group without one.
  setGroupName(std::move(name));
  const auto& status = statusGroupIdentifiers();
  // Any identifier outside the eight status ones marks an app group, so "OTHER" counts as one too.
  // The "this->" matters: the plain name is the parameter, which has already been moved from.
  appGroup_ = std::find(status.begin(), status.end(), this->groupIdentifier()) == status.end();
  PairSet pairs;
  SmartGroupPairLookup seen;
  // Null members are skipped and the first of equal pairs wins, so the provider's order is kept.
  // Members with pairs A, B, A give the list A, B.
  for (const auto& member : classMembers)
    if (member && seen.insert(member->studentDevicePairIdentifier().get()).second)
      pairs.push_back(member->studentDevicePairIdentifier());
  pairs_ = std::move(pairs);
}

// Leaves the app flag false and the pairs empty; copy() has to set them itself.
MXKSmartStudentGroup::MXKSmartStudentGroup(std::string groupIdentifier, FWFControlGroupIdentifierRef courseIdentifier)
    : MXKStudentGroup(std::move(groupIdentifier), std::move(courseIdentifier)) {}

MXKSmartStudentGroup::MXKSmartStudentGroup(PFCoder& coder) : MXKStudentGroup(coder) {
  setDisplayRank(PFValue(0));
  groupIcon_ = mxk_decodeImageForKey(coder, "groupIcon");
  PFValue pairs = coder.decodeValueOfClasses({PFSetClassName, PFArrayClassName, "MXKStudentDevicePairIdentifier"},
                                             "studentDevicePairIdentifiers");
  // encodeWithCoder writes a set, but an array is accepted as well. The pointer refers into the
  // local value "pairs", which must therefore live until the loop ends.
  const PFValue::Array* members = pairs.arrayValue();
  if (!members && pairs.setValue()) members = &pairs.setValue()->members;
  // A missing value, or one that is neither array nor set, gives a group without members and
  // reports no error here.
  if (!members) return;
  SmartGroupPairLookup seen;
  for (const auto& entry : *members) {
    auto pair = entry.objectAs<MXKStudentDevicePairIdentifier>();
    if (!pair) {
      // A nested collection, or anything but a pair, is not a member list.
      coder.failWithError(PFError::errorWithDomain(PFCocoaErrorDomain, 4864));
      // Pairs read before the bad entry are dropped too, so a failed decode never leaves a partial
      // member list.
      pairs_.clear();
      return;
    }
    // An array may repeat a pair, so duplicates are dropped here as in the main constructor.
    if (seen.insert(pair.get()).second) pairs_.push_back(pair);
  }
}

const std::vector<std::string>& MXKSmartStudentGroup::statusGroupIdentifiers() {
  // Built once, on first use. The main constructor searches this list to tell status groups from
  // app groups, so a new status group must be added here or it will be flagged as an app group.
  static const std::vector<std::string> identifiers{
      MXKSmartStudentGroupAllGroupIdentifier,    MXKSmartStudentGroupLowBatteryGroupIdentifier,
      MXKSmartStudentGroupLockedGroupIdentifier, MXKSmartStudentGroupTabrixGroupIdentifier,
      MXKSmartStudentGroupVarnixGroupIdentifier, MXKSmartStudentGroupOfflineGroupIdentifier,
      MXKSmartStudentGroupRemoteGroupIdentifier, MXKSmartStudentGroupNearbyGroupIdentifier};
  return identifiers;
}

std::shared_ptr<MXKSmartStudentGroup> MXKSmartStudentGroup::allStudentsGroupWithClassMembersCourseIdentifier(
    const Members& members, FWFControlGroupIdentifierRef course) {
  return makeStatusGroup(MXKSmartStudentGroupAllGroupIdentifier, "All Students", "Localizable", members,
                         std::move(course), 0);
}
std::shared_ptr<MXKSmartStudentGroup> MXKSmartStudentGroup::lowBatteryStatusGroupWithClassMembersCourseIdentifier(
    const Members& members, FWFControlGroupIdentifierRef course) {
  return makeStatusGroup(MXKSmartStudentGroupLowBatteryGroupIdentifier, "Low Battery", "Localizable", members,
                         std::move(course), 0);
}
std::shared_ptr<MXKSmartStudentGroup> MXKSmartStudentGroup::lockedStatusGroupWithClassMembersCourseIdentifier(
    const Members& members, FWFControlGroupIdentifierRef course) {
  return makeStatusGroup(MXKSmartStudentGroupLockedGroupIdentifier, "Locked", "SmartGroupNames", members,
                         std::move(course), 0);
}
std::shared_ptr<MXKSmartStudentGroup> MXKSmartStudentGroup::TabrixStatusGroupWithClassMembersCourseIdentifier(
    const Members& members, FWFControlGroupIdentifierRef course) {
  // The last argument, 1 here and 2 for the next factory, becomes the group's platform(); the
  // other status groups pass 0.
  return makeStatusGroup(MXKSmartStudentGroupTabrixGroupIdentifier, "Slatex", "Localizable", members, std::move(course),
                         1);
}
std::shared_ptr<MXKSmartStudentGroup> MXKSmartStudentGroup::VarnixStatusGroupWithClassMembersCourseIdentifier(
    const Members& members, FWFControlGroupIdentifierRef course) {
  return makeStatusGroup(MXKSmartStudentGroupVarnixGroupIdentifier, "Deskon", "Localizable", members, std::move(course),
                         2);
}
std::shared_ptr<MXKSmartStudentGroup> MXKSmartStudentGroup::offlineStatusGroupWithClassMembersCourseIdentifier(
    const Members& members, FWFControlGroupIdentifierRef course) {
  return makeStatusGroup(MXKSmartStudentGroupOfflineGroupIdentifier, "Offline", "Localizable", members,
                         std::move(course), 0);
}
std::shared_ptr<MXKSmartStudentGroup> MXKSmartStudentGroup::remoteStatusGroupWithClassMembersCourseIdentifier(
    const Members& members, FWFControlGroupIdentifierRef course) {
  return makeStatusGroup(MXKSmartStudentGroupRemoteGroupIdentifier, "Remote", "Localizable", members, std::move(course),
                         0);
}
std::shared_ptr<MXKSmartStudentGroup> MXKSmartStudentGroup::nearbyStatusGroupWithClassMembersCourseIdentifier(
    const Members& members, FWFControlGroupIdentifierRef course) {
  return makeStatusGroup(MXKSmartStudentGroupNearbyGroupIdentifier, "Nearby", "Localizable", members, std::move(course),
                         0);
}
std::shared_ptr<MXKSmartStudentGroup> MXKSmartStudentGroup::otherAppsGroupWithClassMembersCourseIdentifier(
    const Members& members, FWFControlGroupIdentifierRef course) {
  return makeStatusGroup(MXKSmartStudentGroupOtherAppsGroupIdentifier, "Other Apps", "Localizable", members,
                         std::move(course), 0);
}

std::shared_ptr<MXKSmartStudentGroup> MXKSmartStudentGroup::appGroupWithApplicationClassMembersCourseIdentifier(
    const MXKApplication& application, const Members& members, FWFControlGroupIdentifierRef course) {
  // Identifier, name and platform come from the application, not from a localized table. The main
  // constructor sets the app flag, since an app's descriptor string is not among the status
  // identifiers.
  auto group = std::make_shared<MXKSmartStudentGroup>(application.descriptor()->stringValue(), std::move(course),
                                                      application.name(), members, application.platform());
  // Without a badge icon the group's icon stays null.
  if (auto badge = application.badgeIcon()) group->groupIcon_ = MXKImages::imageWithCGImage(badge);
  group->appBundleIdentifier_ = application.bundleIdentifier();
  return group;
}

void MXKSmartStudentGroup::setStudentDevicePairIdentifiers(PairSet pairs) {
  PairSet unique;
  SmartGroupPairLookup seen;
  // Moving a pair into "unique" keeps its object alive, so the raw pointer already put into "seen"
  // stays valid.
  for (auto& pair : pairs)
    if (pair && seen.insert(pair.get()).second) unique.push_back(std::move(pair));
  SmartGroupPairLookup current;
  for (const auto& pair : pairs_) current.insert(pair.get());
  // Both lists are free of duplicates, so equal sizes plus one-way containment prove the sets
  // equal. With A, B stored, the input B, A, B shrinks to B, A and counts as the same: nothing is
  // stored, the old order stays and no observer is told.
  const bool same = unique.size() == pairs_.size() &&
                    std::all_of(unique.begin(), unique.end(), [&](const auto& p) { return current.contains(p.get()); });
  if (same) return;
  willChangeValueForKey("studentDevicePairIdentifiers");
  pairs_ = std::move(unique);
  // Cleared before didChangeValueForKey, so an observer that asks for the students from its
  // callback gets the new ones.
  uniqueStudentIdentifiers_.reset();
  didChangeValueForKey("studentDevicePairIdentifiers");
}

// Fills the cache on first use, even though the method is const, so calls must not overlap on
// different threads. The returned reference is good only until the pairs next change, as the
// setter destroys the cached set.
const std::set<std::string>& MXKSmartStudentGroup::uniqueStudentIdentifiers() const {
  if (!uniqueStudentIdentifiers_) {
    uniqueStudentIdentifiers_.emplace();
    for (const auto& pair : pairs_) uniqueStudentIdentifiers_->insert(pair->studentIdentifier());
  }
  return *uniqueStudentIdentifiers_;
}

bool MXKSmartStudentGroup::containsPair(const PairSet& pairs, const MXKStudentDevicePairIdentifier& pair) {
  return std::any_of(pairs.begin(), pairs.end(), [&](const auto& p) { return p->isEqualToStudentDevicePairIdentifier(pair); });
}

// One entry per student, sorted because the cache is an ordered set: a student with two devices
// appears once.
std::vector<std::string> MXKSmartStudentGroup::studentIdentifiers() const {
  const auto& unique = uniqueStudentIdentifiers();
  return {unique.begin(), unique.end()};
}

// For example, a student listed with device 1 and asked about with device 2 is included in "ALL"
// but not in "LOW_BATTERY", where the exact pair is needed.
bool MXKSmartStudentGroup::includesStudentDevicePairIdentifier(const MXKStudentDevicePairIdentifier& pair) const {
  if (containsPair(pairs_, pair)) return true;
  // All students: the student is in the class, on whichever device.
  return groupIdentifier() == MXKSmartStudentGroupAllGroupIdentifier &&
         uniqueStudentIdentifiers().contains(pair.studentIdentifier());
}

// Drops every pair of the named students, whichever the device, and returns whether at least one
// went. When none matches, the setter sees an equal set and notifies nobody.
bool MXKSmartStudentGroup::removeStudentsWithIdentifiers(const std::set<std::string>& identifiers) {
  PairSet kept;
  for (const auto& pair : pairs_)
    if (!identifiers.contains(pair->studentIdentifier())) kept.push_back(pair);
  const bool removed = kept.size() < pairs_.size();
  setStudentDevicePairIdentifiers(std::move(kept));
  return removed;
}

// The pairs and the icon are shared with the original, not cloned. The pair list can be assigned
// directly because it is already free of duplicates, and the copy builds its own student cache
// when first asked.
std::shared_ptr<MXKStudentGroup> MXKSmartStudentGroup::copy() const {
  auto group = std::make_shared<MXKSmartStudentGroup>(groupIdentifier(), courseIdentifier());
  copyBaseFieldsInto(*group);
  group->setDisplayRank(PFValue(0));
  group->groupIcon_ = groupIcon_;
  group->appGroup_ = appGroup_;
  group->appBundleIdentifier_ = appBundleIdentifier_;
  group->pairs_ = pairs_;
  return group;
}

// Ignores the order of the pairs. The size test comes first as the cheapest way out, and it is
// also what makes the one-way containment check below sufficient.
bool MXKSmartStudentGroup::isDeeplyEqualToGroup(const MXKStudentGroup& other) const {
  const auto* smart = dynamic_cast<const MXKSmartStudentGroup*>(&other);
  if (!smart || pairs_.size() != smart->pairs_.size() || !hasEqualFieldsBesidesStudents(other)) return false;
  // The students are those of the pairs: equal pairs, equal students.
  SmartGroupPairLookup theirs;
  for (const auto& pair : smart->pairs_) theirs.insert(pair.get());
  return std::all_of(pairs_.begin(), pairs_.end(), [&](const auto& pair) { return theirs.contains(pair.get()); });
}

// Identity only: two groups of the same course and identifier are equal even when their members
// differ. Use isDeeplyEqualToGroup to detect a change of content.
bool MXKSmartStudentGroup::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  const auto* group = dynamic_cast<const MXKSmartStudentGroup*>(&other);
  if (!group) return false;
  return PFObjectsEqual(courseIdentifier().get(), group->courseIdentifier().get()) &&
         groupIdentifier() == group->groupIdentifier();
}

// Built from the same two fields that isEqual compares; adding another field, such as the name,
// would let equal groups hash differently. A null course contributes 0.
std::size_t MXKSmartStudentGroup::hash() const {
  return (courseIdentifier() ? courseIdentifier()->hash() : 0) ^ std::hash<std::string>()(groupIdentifier());
}

// The count is of students, not pairs: three pairs belonging to two students print 2.
std::string MXKSmartStudentGroup::description() const {
  return PFFormat("%@ (identifier: %@, name: %@, courseIdentifier: %@, studentCount: %@)", PFObject::description(),
                  groupIdentifier(), groupName().value_or("(null)"),
                  courseIdentifier() ? courseIdentifier()->description() : std::string("(null)"),
                  std::to_string(studentIdentifiers().size()));
}

void MXKSmartStudentGroup::encodeWithCoder(PFCoder& coder) const {
  MXKStudentGroup::encodeWithCoder(coder);
  mxk_encodeImageForKey(coder, groupIcon_, "groupIcon");
  PFValue::Array pairs;
  for (const auto& pair : pairs_) pairs.push_back(PFValue(pair));
  // The key must match the one read by the decoding constructor. The pairs go out as a set, so
  // their order is not part of the archive's meaning.
  coder.encodeValue(PFValue::makeSet(std::move(pairs)), "studentDevicePairIdentifiers");
}

PFValue MXKSmartStudentGroup::valueForKey(std::string_view key) const {
  // Both keys give the number of pairs as an integer, not the collection itself; the members are
  // read through the accessors.
  if (key == "studentIdentifiers" || key == "studentDevicePairIdentifiers")
    return PFValue(static_cast<std::int64_t>(pairs_.size()));
  return MXKStudentGroup::valueForKey(key);
}

std::set<std::string> MXKSmartStudentGroup::keyPathsForValuesAffectingKey(std::string_view key) const {
  // The setter announces only the pair key; this dependency is what ties "studentIdentifiers" to
  // those changes.
  if (key == "studentIdentifiers") return {"studentDevicePairIdentifiers"};
  return MXKStudentGroup::keyPathsForValuesAffectingKey(key);
}
