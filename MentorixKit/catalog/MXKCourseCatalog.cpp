/*
 * Holds one organization's courses, students, groups, display settings and certificate anchors in
 * maps, and answers lookups from them. The upsert and remove calls for these entries note the
 * touched key in recorded_; a removal is noted just like an insertion, so only the map tells which
 * it was. Changes to courses or anchors also draw a new certificates version, and changes to
 * courses, students and device groups are announced to observers. The housekeeper and credential
 * session callbacks at the end of the anchor section answer through the same lookups as direct
 * callers.
 */
#include "MentorixKit/catalog/MXKCourseCatalog.h"

#include <algorithm>
#include <atomic>

#include "MentorixKit/catalog/MXKCatalogCoding.h"
#include "MentorixKit/protocol/MXKConcreteCertificateValidator.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseAuxiliaryInfo.h"
#include "MentorixKit/catalog/MXKDeviceGroup.h"
#include "MentorixKit/protocol/MXKPrivateIdentity.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/catalog/MXKStudentGroup.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFFormat.h"
#include "platform/lessonarykit/keychain/LSKKeychain.h"
#include "platform/lessonarykit/keychain/LSKKeychainProvider.h"
#include "MentorixKit/catalog/MXKProfilePayloadValues.h"
#include "MentorixKit/catalog/MXKConfigurationError.h"
#include "MentorixKit/catalog/MXKCourseBackground.h"
#include "MentorixKit/catalog/MXKCourseMascot.h"
#include "platform/lessonarykit/configuration/LSKEDUPayloadKeys.h"

PF_REGISTER_CLASS(MXKCourseCatalog, PFObject);

namespace {

// The number of values a 16-bit group ID can have. It needs a wider type, since 65536 itself does
// not fit in 16 bits.
constexpr std::uint32_t kGroupIDCount = 65536;

// Returns the values in key order. For the maps used here these are shared pointers, so the caller
// gets the catalog's own objects and not copies.
template <class Map>
auto valuesOf(const Map& map) {
  std::vector<typename Map::mapped_type> values;
  values.reserve(map.size());
  for (const auto& [key, value] : map) values.push_back(value);
  return values;
}

}  // namespace

MXKCourseCatalog::MXKCourseCatalog(const PFUUID& organizationUUID, std::string loggingPrefix)
    : loggingPrefix_(std::move(loggingPrefix)),
      organizationUUID_(organizationUUID),
      mentorixIdentifier_(organizationUUID.UUIDString()) {}

// --- Courses ---

std::vector<std::shared_ptr<MXKCourse>> MXKCourseCatalog::courses() const {
  // The order is that of the map key: organization UUID first, then group ID. The courses are the
  // live objects, so an edit to one shows in the catalog at once but is recorded only when
  // upsertCourse is called.
  std::vector<std::shared_ptr<MXKCourse>> list;
  list.reserve(coursesByIdentifier_.size());
  for (const auto& [key, entry] : coursesByIdentifier_) list.push_back(entry.course);
  return list;
}

std::shared_ptr<MXKCourse> MXKCourseCatalog::courseWithIdentifier(const FWFControlGroupIdentifier& identifier) const {
  // The key is built from the identifier's values, so any identifier object with the same
  // organization and group ID finds the course.
  auto it = coursesByIdentifier_.find(keyOf(identifier));
  return it == coursesByIdentifier_.end() ? nullptr : it->second.course;
}

bool MXKCourseCatalog::hasCourseWithGroupID(std::uint16_t groupID) const {
  // Without an organization the default UUID stands in, just as in nextAvailableCourseIdentifier,
  // so both look under the same key. A course of another organization with the same group ID does
  // not count as taken.
  PFUUID organization = organizationUUID_.value_or(PFUUID());
  return coursesByIdentifier_.count({organization, groupID}) > 0;
}

// One counter serves all catalogs in the process, starting at 1, so a number seen with one catalog
// cannot turn up again with another or with later contents of the same one.
std::uint64_t MXKCourseCatalog::nextStudentCertificatesVersion() {
  static std::atomic<std::uint64_t> next{0};
  return ++next;
}

void MXKCourseCatalog::upsertCourse(const std::shared_ptr<MXKCourse>& course) {
  PF_ASSERT(course != nullptr, "Invalid parameter not satisfying: %@", "course");
  // The course must already have its identifier, because the map key is made from it.
  const auto& identifier = course->courseIdentifier();
  willChangeValueForKey("coursesByIdentifier");
  coursesByIdentifier_[keyOf(*identifier)] = {identifier, course};
  recorded_.courses.insert(keyOf(*identifier));
  // The new version is drawn before observers are told, so one that reads it in its callback
  // already gets the new number.
  studentCertificatesChanged();
  didChangeValueForKey("coursesByIdentifier");

  std::uint16_t groupID = identifier->groupID();
  // A course below the stored next ID leaves it alone: with 5 stored, upserting group 3 keeps 5.
  // Upserting group 9 moves it to 10, or to the first free ID after that.
  if (groupID < nextAvailableCourseBeaconID_) return;
  // Count upward from the next ID, wrapping, and stop after one full round:
  // with every ID taken there is none to give, which
  // nextAvailableCourseIdentifier then reports.
  for (std::uint32_t step = 1; step <= kGroupIDCount; ++step) {
    // The sum is taken in 32 bits before the remainder, so the wrap is exact: group 65535 with
    // step 1 gives 65536 % 65536 = 0. The last step, 65536, comes back to groupID itself.
    auto candidate = static_cast<std::uint16_t>((groupID + step) % kGroupIDCount);
    if (!hasCourseWithGroupID(candidate)) {
      nextAvailableCourseBeaconID_ = candidate;
      return;
    }
  }
}

void MXKCourseCatalog::removeCourse(const std::shared_ptr<MXKCourse>& course) {
  PF_ASSERT(course != nullptr, "Invalid parameter not satisfying: %@", "course");
  // The key is a copy, as it is still needed after the map entry has gone.
  CourseKey key = keyOf(*course->courseIdentifier());
  willChangeValueForKey("coursesByIdentifier");
  coursesByIdentifier_.erase(key);
  didChangeValueForKey("coursesByIdentifier");
  // The course's anchors go with it, but the keychain items they name are not deleted here.
  // Display settings and groups stay too, as they have remove calls of their own.
  studentCertificatePersistentIDsByStudentIdentifierByCourseIdentifier_.erase(key);
  studentCertificatesChanged();
  recorded_.courses.insert(key);
  // The anchors were erased above as well, so their key has to be recorded along with the
  // course's.
  recorded_.anchors.insert(key);
}

// Reserves nothing: until a course is upserted under the returned identifier, a second call gives
// the same one. When no ID is free it returns null and, if the caller passed an error pointer,
// fills in an error holding the stored ID.
FWFControlGroupIdentifierRef MXKCourseCatalog::nextAvailableCourseIdentifier(PFErrorRef* error) const {
  PFUUID organization = organizationUUID_.value_or(PFUUID());
  std::uint16_t candidate = nextAvailableCourseBeaconID_;
  if (hasCourseWithGroupID(candidate)) {
    // Only when every ID is taken can the stored ID be in use; look once
    // more in case a course went since.
    bool found = false;
    // Stops one step short of a full round, because step 65536 would test the stored ID again,
    // already found in use above.
    for (std::uint32_t step = 1; step < kGroupIDCount && !found; ++step) {
      auto next = static_cast<std::uint16_t>((nextAvailableCourseBeaconID_ + step) % kGroupIDCount);
      if (!hasCourseWithGroupID(next)) {
        candidate = next;
        found = true;
      }
    }
    if (!found) {
      if (error) {
        *error = MXKErrorWithCodeAndUserInfo(
            MXKErrorCodeCourseIdentifierNotUnique,
            PFValue::Dictionary{{MXKInvalidParameterErrorKey, PFValue(static_cast<std::int64_t>(candidate))}});
      }
      return nullptr;
    }
  }
  return std::make_shared<FWFControlGroupIdentifier>(organization, candidate);
}

// --- Display settings ---

std::shared_ptr<MXKCourseAuxiliaryInfo> MXKCourseCatalog::auxiliaryInfoForCourseWithIdentifier(
    const FWFControlGroupIdentifier& identifier) const {
  auto it = auxiliaryInfoByCourseIdentifier_.find(keyOf(identifier));
  // Hands out a copy, so edits to it reach the catalog only through
  // upsertAuxiliaryInfoForCourseIdentifier. Courses and students differ here: their lookups return
  // the stored object.
  return it == auxiliaryInfoByCourseIdentifier_.end() ? nullptr : it->second.info->copy();
}

void MXKCourseCatalog::upsertAuxiliaryInfoForCourseIdentifier(const std::shared_ptr<MXKCourseAuxiliaryInfo>& info,
                                                              const FWFControlGroupIdentifierRef& identifier) {
  PF_ASSERT(info != nullptr, "Invalid parameter not satisfying: %@", "auxiliaryInfo");
  PF_ASSERT(identifier != nullptr, "Invalid parameter not satisfying: %@", "courseIdentifier");
  // Stores a copy for the same reason: later edits to the caller's object must not change the
  // catalog unrecorded.
  auxiliaryInfoByCourseIdentifier_[keyOf(*identifier)] = {identifier, info->copy()};
  recorded_.auxiliaryInfos.insert(keyOf(*identifier));
}

void MXKCourseCatalog::removeAuxiliaryInfoForCourseWithIdentifier(const FWFControlGroupIdentifierRef& identifier) {
  PF_ASSERT(identifier != nullptr, "Invalid parameter not satisfying: %@", "courseIdentifier");
  auxiliaryInfoByCourseIdentifier_.erase(keyOf(*identifier));
  // The key is recorded even if there was no entry to erase.
  recorded_.auxiliaryInfos.insert(keyOf(*identifier));
}

// --- Certificate anchors ---

MXKPersistentIDSet MXKCourseCatalog::studentCertificateAnchorPersistentIDs() const {
  // The union over all courses and students of the per-enrolment anchors; the list in
  // studentCertificatePersistentIDs_ is not part of it. An ID used in several enrolments appears
  // once.
  MXKPersistentIDSet all;
  for (const auto& [key, entry] : studentCertificatePersistentIDsByStudentIdentifierByCourseIdentifier_) {
    for (const auto& [student, ids] : entry.byStudent) all.insert(ids.begin(), ids.end());
  }
  return all;
}

// Nothing and an empty set mean different things: nothing is for a course that is not in the
// catalog and has no anchors, an empty set for a known course without certificates.
std::optional<MXKPersistentIDSet> MXKCourseCatalog::studentCertificateAnchorPersistentIDsForCourseWithIdentifier(
    const FWFControlGroupIdentifier& id) const {
  std::optional<MXKPersistentIDSet> base;
  if (courseWithIdentifier(id) && studentCertificatePersistentIDs_) {
    base = MXKPersistentIDSet(studentCertificatePersistentIDs_->begin(), studentCertificatePersistentIDs_->end());
  } else if (courseWithIdentifier(id)) {
    base = MXKPersistentIDSet();
  }
  auto it = studentCertificatePersistentIDsByStudentIdentifierByCourseIdentifier_.find(keyOf(id));
  // Per-enrolment anchors replace the base and are not merged with it: with three IDs in the
  // profile's list and one anchored for a student, the answer is that one ID. Once the last
  // student entry has gone, the base is used again. Anchors are returned even if the course itself
  // is not in the catalog.
  if (it != studentCertificatePersistentIDsByStudentIdentifierByCourseIdentifier_.end() && !it->second.byStudent.empty()) {
    MXKPersistentIDSet all;
    for (const auto& [student, ids] : it->second.byStudent) all.insert(ids.begin(), ids.end());
    return all;
  }
  return base;
}

// An unknown course, an unknown student and a student without anchors all give the same empty set,
// returned as a copy.
MXKPersistentIDSet MXKCourseCatalog::studentCertificateAnchorPersistentIDsForStudentWithIdentifierCourseIdentifier(
    const std::string& studentIdentifier, const FWFControlGroupIdentifier& courseIdentifier) const {
  auto it = studentCertificatePersistentIDsByStudentIdentifierByCourseIdentifier_.find(keyOf(courseIdentifier));
  if (it == studentCertificatePersistentIDsByStudentIdentifierByCourseIdentifier_.end()) return {};
  auto student = it->second.byStudent.find(studentIdentifier);
  return student == it->second.byStudent.end() ? MXKPersistentIDSet() : student->second;
}

void MXKCourseCatalog::addStudentCertificateAnchorPersistentIDForStudentWithIdentifierCourseIdentifier(
    const PFData& persistentID, const std::string& studentIdentifier,
    const FWFControlGroupIdentifierRef& courseIdentifier) {
  // Reads the current set, adds to it and writes it back through the setter, which records the
  // change and draws the version. Adding an ID that is already there leaves the set as it was but
  // still does both.
  MXKPersistentIDSet ids =
      studentCertificateAnchorPersistentIDsForStudentWithIdentifierCourseIdentifier(studentIdentifier, *courseIdentifier);
  ids.insert(persistentID);
  setStudentCertificateAnchorPersistentIDsForStudentWithIdentifierCourseIdentifier(ids, studentIdentifier,
                                                                                   courseIdentifier);
}

void MXKCourseCatalog::setStudentCertificateAnchorPersistentIDsForStudentWithIdentifierCourseIdentifier(
    const MXKPersistentIDSet& persistentIDs, const std::string& studentIdentifier,
    const FWFControlGroupIdentifierRef& courseIdentifier) {
  // Creates the course's entry if there is none, even when the set is empty. An entry may
  // therefore have no students, which is why readers check byStudent and not only that the entry
  // exists.
  auto& entry = studentCertificatePersistentIDsByStudentIdentifierByCourseIdentifier_[keyOf(*courseIdentifier)];
  if (!entry.identifier) entry.identifier = courseIdentifier;
  // An empty set removes the student, so that a course with no anchors left falls back to the
  // profile's list.
  if (persistentIDs.empty()) entry.byStudent.erase(studentIdentifier);
  else entry.byStudent[studentIdentifier] = persistentIDs;
  studentCertificatesChanged();
  recorded_.anchors.insert(keyOf(*courseIdentifier));
}

// Ends one enrolment: the student leaves the course's list and loses the anchors for that course,
// but stays in the catalog and in other courses. Keychain items are left alone;
// removeStudentAndAssociatedCertificatesFromCourse deals with those.
void MXKCourseCatalog::removeStudentFromCourse(const std::shared_ptr<MXKStudent>& student,
                                               const std::shared_ptr<MXKCourse>& course) {
  PF_ASSERT(student != nullptr, "Invalid parameter not satisfying: %@", "student");
  PF_ASSERT(course != nullptr, "Invalid parameter not satisfying: %@", "course");
  // A course without a list ends up with an empty one. The erase below drops every occurrence of
  // the identifier, should it be listed twice.
  std::vector<std::string> remaining = course->studentIdentifiers().value_or(std::vector<std::string>());
  remaining.erase(std::remove(remaining.begin(), remaining.end(), student->studentIdentifier()), remaining.end());
  course->setStudentIdentifiers(std::move(remaining));
  setStudentCertificateAnchorPersistentIDsForStudentWithIdentifierCourseIdentifier({}, student->studentIdentifier(),
                                                                                   course->courseIdentifier());
  // The list was edited in place, which records nothing; upserting the same course records it and
  // tells observers.
  upsertCourse(course);
}

void MXKCourseCatalog::removeStudentAndAssociatedCertificatesFromCourse(const std::shared_ptr<MXKStudent>& student,
                                                                        const std::shared_ptr<MXKCourse>& course) {
  // Must be read before the removal, which clears these anchors.
  MXKPersistentIDSet taken = studentCertificateAnchorPersistentIDsForStudentWithIdentifierCourseIdentifier(
      student->studentIdentifier(), *course->courseIdentifier());
  removeStudentFromCourse(student, course);
  // Taken after the removal, so this enrolment no longer counts. If the student had IDs A and B
  // here and B also anchors another enrolment, only A is discarded from the keychain.
  MXKPersistentIDSet stillUsed = studentCertificateAnchorPersistentIDs();
  auto chain = keychain();
  for (const PFData& id : taken) {
    if (!stillUsed.count(id)) chain->discardItemWithPersistentID(id);
  }
}

std::optional<PFData> MXKCourseCatalog::mentorixIdentityPersistentIDForCourseWithIdentifier(
    const FWFControlGroupIdentifier& id) const {
  auto course = courseWithIdentifier(id);
  // In a modifiable catalog, a course without a private identity gives nothing, even if the
  // catalog has an identity of its own.
  if (modifiable_) {
    return course && course->privateIdentity() ? course->privateIdentity()->activeIdentityPersistentID()
                                               : std::nullopt;
  }
  // The catalog's identity is given out only for a course it knows.
  return course ? mentorixIdentityPersistentID_ : std::nullopt;
}

std::optional<PFData> MXKCourseCatalog::stagedMentorixIdentityPersistentIDForCourseWithIdentifier(
    const FWFControlGroupIdentifier& id) const {
  auto course = courseWithIdentifier(id);
  // Chooses its source just as the active identity does, so both come from the same place for a
  // given course.
  if (modifiable_) {
    return course && course->privateIdentity() ? course->privateIdentity()->stagedIdentityPersistentID()
                                               : std::nullopt;
  }
  return course ? stagedMentorixIdentityPersistentID_ : std::nullopt;
}

std::shared_ptr<LSKKeychain> MXKCourseCatalog::keychain() const {
  return LSKKeychainProvider::sharedProvider().keychain();
}

void MXKCourseCatalog::purgeInvalidStudentCertificates() {
  // The housekeeper lives only for this call. Its delegate has to be set before the sweep, so that
  // it can ask this catalog for a student's certificate IDs.
  MXKCourseCatalogHousekeeper housekeeper(*this, std::make_shared<MXKConcreteCertificateValidator>());
  housekeeper.setDelegate(this);
  housekeeper.sweep();
}

std::optional<MXKPersistentIDSet>
MXKCourseCatalog::housekeeperStudentCertificatePersistentIDsForCourseWithIdentifierStudentIdentifier(
    const MXKCourseCatalogHousekeeper&, const FWFControlGroupIdentifier& courseIdentifier,
    const std::string& studentIdentifier) {
  MXKPersistentIDSet ids =
      studentCertificateAnchorPersistentIDsForStudentWithIdentifierCourseIdentifier(studentIdentifier, courseIdentifier);
  // An empty set becomes nothing, so the housekeeper need not tell an unknown enrolment from one
  // without certificates.
  return ids.empty() ? std::nullopt : std::optional<MXKPersistentIDSet>(ids);
}

// Like the session callbacks after it, this ignores which session asks: the answer depends only on
// the catalog's present contents.
std::optional<PFData> MXKCourseCatalog::credentialAccessSessionMentorixActiveIdentityPersistentIDForCourseWithIdentifier(
    const MXKPersistentIDBackedCredentialAccessSession*, const FWFControlGroupIdentifier& id) {
  return mentorixIdentityPersistentIDForCourseWithIdentifier(id);
}
std::optional<PFData> MXKCourseCatalog::credentialAccessSessionMentorixStagedIdentityPersistentIDForCourseWithIdentifier(
    const MXKPersistentIDBackedCredentialAccessSession*, const FWFControlGroupIdentifier& id) {
  return stagedMentorixIdentityPersistentIDForCourseWithIdentifier(id);
}
std::optional<MXKPersistentIDSet>
MXKCourseCatalog::credentialAccessSessionStudentCertificatePersistentIDsForCourseWithIdentifier(
    const MXKPersistentIDBackedCredentialAccessSession*, const FWFControlGroupIdentifier& id) {
  return studentCertificateAnchorPersistentIDsForCourseWithIdentifier(id);
}
MXKPersistentIDSet
MXKCourseCatalog::credentialAccessSessionStudentCertificatePersistentIDsForCourseWithIdentifierStudentIdentifier(
    const MXKPersistentIDBackedCredentialAccessSession*, const FWFControlGroupIdentifier& id,
    const std::string& studentIdentifier) {
  return studentCertificateAnchorPersistentIDsForStudentWithIdentifierCourseIdentifier(studentIdentifier, id);
}

// --- Groups ---

std::vector<std::shared_ptr<MXKStudentGroup>> MXKCourseCatalog::groupsInCourseWithIdentifier(
    const FWFControlGroupIdentifier& identifier) const {
  std::vector<std::shared_ptr<MXKStudentGroup>> groups;
  for (const auto& [name, group] : groupsByIdentifier_) {
    // Looks at every group in the catalog; one without a course identifier belongs to no course
    // and is skipped. The result is in order of group identifier.
    if (group->courseIdentifier() && group->courseIdentifier()->isEqual(identifier)) groups.push_back(group);
  }
  return groups;
}

std::shared_ptr<MXKStudentGroup> MXKCourseCatalog::groupWithIdentifier(const std::string& identifier) const {
  auto it = groupsByIdentifier_.find(identifier);
  return it == groupsByIdentifier_.end() ? nullptr : it->second;
}

// Groups are recorded for saving but, unlike courses, students and device groups, not announced to
// observers.
void MXKCourseCatalog::upsertGroup(const std::shared_ptr<MXKStudentGroup>& group) {
  PF_ASSERT(group != nullptr, "Invalid parameter not satisfying: %@", "group");
  groupsByIdentifier_[group->groupIdentifier()] = group;
  recorded_.groups.insert(group->groupIdentifier());
}

void MXKCourseCatalog::removeGroup(const std::shared_ptr<MXKStudentGroup>& group) {
  PF_ASSERT(group != nullptr, "Invalid parameter not satisfying: %@", "group");
  // Erases by identifier, so another group object with the same identifier removes the stored one.
  groupsByIdentifier_.erase(group->groupIdentifier());
  recorded_.groups.insert(group->groupIdentifier());
}

// --- Students ---

std::vector<std::shared_ptr<MXKStudent>> MXKCourseCatalog::students() const { return valuesOf(studentsByIdentifier_); }

std::shared_ptr<MXKStudent> MXKCourseCatalog::studentWithIdentifier(const std::string& identifier) const {
  auto it = studentsByIdentifier_.find(identifier);
  return it == studentsByIdentifier_.end() ? nullptr : it->second;
}

void MXKCourseCatalog::upsertStudent(const std::shared_ptr<MXKStudent>& student) {
  PF_ASSERT(student != nullptr, "Invalid parameter not satisfying: %@", "student");
  willChangeValueForKey("studentsByIdentifier");
  studentsByIdentifier_[student->studentIdentifier()] = student;
  // Recorded before observers are told, so one that asks hasRecordedChanges in its callback
  // already sees this change.
  recorded_.students.insert(student->studentIdentifier());
  didChangeValueForKey("studentsByIdentifier");
}

// The teacher is kept among the students and marked only by mentorixIdentifier_. That is set
// first, so observers told by upsertStudent already see the new identifier. The entry of an
// earlier teacher stays in the map.
void MXKCourseCatalog::upsertMentorix(const std::shared_ptr<MXKStudent>& mentorix) {
  PF_ASSERT(mentorix != nullptr, "Invalid parameter not satisfying: %@", "mentorix");
  mentorixIdentifier_ = mentorix->studentIdentifier();
  upsertStudent(mentorix);
}

// Takes the student out of the student map only. Course lists and anchors are changed through
// removeStudentFromCourse, one course at a time.
void MXKCourseCatalog::removeStudent(const std::shared_ptr<MXKStudent>& student) {
  PF_ASSERT(student != nullptr, "Invalid parameter not satisfying: %@", "student");
  willChangeValueForKey("studentsByIdentifier");
  studentsByIdentifier_.erase(student->studentIdentifier());
  recorded_.students.insert(student->studentIdentifier());
  didChangeValueForKey("studentsByIdentifier");
}

// --- Device groups ---

std::vector<std::shared_ptr<MXKDeviceGroup>> MXKCourseCatalog::deviceGroups() const {
  return valuesOf(deviceGroupsByIdentifier_);
}

std::shared_ptr<MXKDeviceGroup> MXKCourseCatalog::deviceGroupWithIdentifier(const std::string& identifier) const {
  auto it = deviceGroupsByIdentifier_.find(identifier);
  return it == deviceGroupsByIdentifier_.end() ? nullptr : it->second;
}

void MXKCourseCatalog::upsertDeviceGroup(const std::shared_ptr<MXKDeviceGroup>& deviceGroup) {
  PF_ASSERT(deviceGroup != nullptr, "Invalid parameter not satisfying: %@", "deviceGroup");
  willChangeValueForKey("deviceGroupsByIdentifier");
  // Replaces a group already stored under the identifier, so bringing in the same group again does
  // not add a second one.
  deviceGroupsByIdentifier_[deviceGroup->identifier()] = deviceGroup;
  recorded_.deviceGroups.insert(deviceGroup->identifier());
  didChangeValueForKey("deviceGroupsByIdentifier");
}

void MXKCourseCatalog::removeDeviceGroup(const std::shared_ptr<MXKDeviceGroup>& deviceGroup) {
  PF_ASSERT(deviceGroup != nullptr, "Invalid parameter not satisfying: %@", "deviceGroup");
  willChangeValueForKey("deviceGroupsByIdentifier");
  deviceGroupsByIdentifier_.erase(deviceGroup->identifier());
  recorded_.deviceGroups.insert(deviceGroup->identifier());
  didChangeValueForKey("deviceGroupsByIdentifier");
}

std::string MXKCourseCatalog::description() const {
  return PFFormat("%@ (modifiable: %@, loggingPrefix: %@, orgUUID: %@, coursesCount: %@, studentCount: %@)",
                  PFObject::description(), modifiable_ ? "YES" : "NO", loggingPrefix_,
                  organizationUUID_ ? organizationUUID_->UUIDString() : std::string("(null)"),
                  std::to_string(coursesByIdentifier_.size()), std::to_string(studentsByIdentifier_.size()));
}

PFValue::Dictionary MXKCourseCatalog::testConfigurationWithPayloadCertificateUUIDOut(
    std::optional<PFUUID>* payloadCertificateUUID) {
  if (payloadCertificateUUID) payloadCertificateUUID->reset();
  return {};
}

// Covers the entries in the collections only. Setters such as setModifiable or
// setMentorixIdentityPersistentID record nothing, so false does not prove that the catalog is
// unchanged.
bool MXKCourseCatalog::hasRecordedChanges() const {
  return !recorded_.courses.empty() || !recorded_.auxiliaryInfos.empty() || !recorded_.anchors.empty() ||
         !recorded_.groups.empty() || !recorded_.students.empty() || !recorded_.deviceGroups.empty();
}

void MXKCourseCatalog::takeContentsOf(MXKCourseCatalog&& other) {
  static const char* const kCollectionKeys[] = {"coursesByIdentifier", "studentsByIdentifier", "deviceGroupsByIdentifier"};
  // All keys are announced before the first member moves and closed after the last, so no observer
  // is called while old and new contents are mixed.
  for (const char* key : kCollectionKeys) willChangeValueForKey(key);
  modifiable_ = other.modifiable_;
  nextAvailableCourseBeaconID_ = other.nextAvailableCourseBeaconID_;
  mentorixIdentityPersistentID_ = std::move(other.mentorixIdentityPersistentID_);
  stagedMentorixIdentityPersistentID_ = std::move(other.stagedMentorixIdentityPersistentID_);
  loggingPrefix_ = std::move(other.loggingPrefix_);
  organizationUUID_ = other.organizationUUID_;
  mentorixIdentifier_ = std::move(other.mentorixIdentifier_);
  studentCertificatePersistentIDs_ = std::move(other.studentCertificatePersistentIDs_);
  coursesByIdentifier_ = std::move(other.coursesByIdentifier_);
  auxiliaryInfoByCourseIdentifier_ = std::move(other.auxiliaryInfoByCourseIdentifier_);
  groupsByIdentifier_ = std::move(other.groupsByIdentifier_);
  studentsByIdentifier_ = std::move(other.studentsByIdentifier_);
  deviceGroupsByIdentifier_ = std::move(other.deviceGroupsByIdentifier_);
  studentCertificatePersistentIDsByStudentIdentifierByCourseIdentifier_ =
      std::move(other.studentCertificatePersistentIDsByStudentIdentifierByCourseIdentifier_);
  // The recorded keys described changes to the contents just replaced and say nothing about the
  // new ones.
  recorded_ = RecordedChanges{};
  // Draws a fresh number and does not take over the other catalog's, which may already have been
  // handed out; anyone holding an earlier version will see that it differs.
  studentCertificatesChanged();
  for (const char* key : kCollectionKeys) didChangeValueForKey(key);
}
