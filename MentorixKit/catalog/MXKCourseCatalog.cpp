#include "MentorixKit/catalog/MXKCourseCatalog.h"

#include <algorithm>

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

constexpr std::uint32_t kGroupIDCount = 65536;

template <class Map>
auto valuesOf(const Map& map) {
  std::vector<typename Map::mapped_type> values;
  values.reserve(map.size());
  for (const auto& [key, value] : map) values.push_back(value);
  return values;
}

PFValue setOfData(const MXKPersistentIDSet& ids) {
  std::vector<PFValue> members(ids.begin(), ids.end());
  return PFValue::makeSet(std::move(members));
}

// A student's anchors in any of the forms archives have held: one data
// item, an array of them, or a set.
MXKPersistentIDSet anchorsFromValue(const PFValue& value) {
  MXKPersistentIDSet ids;
  auto add = [&](const PFValue& member) {
    if (const PFData* d = member.dataValue()) ids.insert(*d);
  };
  if (value.isData()) add(value);
  if (const auto* array = value.arrayValue()) std::for_each(array->begin(), array->end(), add);
  if (const auto* set = value.setValue()) std::for_each(set->members.begin(), set->members.end(), add);
  return ids;
}

}  // namespace

MXKCourseCatalog::MXKCourseCatalog(const PFUUID& organizationUUID, std::string loggingPrefix)
    : loggingPrefix_(std::move(loggingPrefix)),
      organizationUUID_(organizationUUID),
      mentorixIdentifier_(organizationUUID.UUIDString()) {}

MXKCourseCatalog::MXKCourseCatalog(PFCoder& coder) : MXKCourseCatalog(PFUUID::UUID(), std::string()) {
  using namespace mxk_catalog_coding;
  organizationUUID_ = coder.decodeUUIDForKey("organizationUUID");
  modifiable_ = decodeFlag(coder, "modifiable").value_or(false);
  std::optional<std::string> prefix = coder.decodeStringForKey("loggingPrefix");
  mentorixIdentifier_ = coder.decodeStringForKey("mentorixIdentifier");
  mentorixIdentityPersistentID_ = coder.decodeDataForKey("mentorixIdentityPersistentID");
  stagedMentorixIdentityPersistentID_ = coder.decodeDataForKey("stagedMentorixIdentityPersistentID");
  if (auto ids = coder.decodeArrayOfClasses({PFDataClassName}, "studentCertificatePersistentIDs")) {
    std::vector<PFData> data;
    for (const PFValue& id : *ids) {
      if (const PFData* d = id.dataValue()) data.push_back(*d);
    }
    studentCertificatePersistentIDs_ = std::move(data);
  }

  PFValue courses = coder.decodeValueOfClasses({PFArrayClassName, "FWFControlGroupIdentifier", "MXKCourse"},
                                               "coursesByIdentifier");
  forEachIdentifierKeyedEntry(coder, courses, "coursesByIdentifier", [&](const auto& identifier, const PFValue& v) {
    if (auto course = v.objectAs<MXKCourse>()) coursesByIdentifier_[keyOf(*identifier)] = {identifier, course};
    else coder.failWithError(PFError::errorWithDomain(PFCocoaErrorDomain, PFCoderReadCorruptError));
  });
  PFValue infos = coder.decodeValueOfClasses(
      {PFArrayClassName, "FWFControlGroupIdentifier", "MXKCourseAuxiliaryInfo"}, "auxiliaryInfoByCourseIdentifier");
  forEachIdentifierKeyedEntry(coder, infos, "auxiliaryInfoByCourseIdentifier", [&](const auto& identifier,
                                                                                    const PFValue& v) {
    if (auto info = v.objectAs<MXKCourseAuxiliaryInfo>()) {
      auxiliaryInfoByCourseIdentifier_[keyOf(*identifier)] = {identifier, info};
    } else {
      coder.failWithError(PFError::errorWithDomain(PFCocoaErrorDomain, PFCoderReadCorruptError));
    }
  });

  // String-keyed maps: a member of the wrong class fails the decode in the
  // coder; a key that disagrees with its value's own identifier would make
  // look-ups miss, so each value is filed under its own identifier.
  auto readKeyed = [&](const char* key, const char* className, auto& target, auto identifierOf) {
    using Value = typename std::decay_t<decltype(target)>::mapped_type::element_type;
    auto dictionary = coder.decodeDictionaryOfClasses({className}, key);
    if (!dictionary) return;
    for (const auto& [name, value] : *dictionary) {
      auto object = value.template objectAs<Value>();
      if (!object) {
        coder.failWithError(PFError::errorWithDomain(PFCocoaErrorDomain, PFCoderReadCorruptError));
        return;
      }
      target[identifierOf(*object)] = object;
    }
  };
  readKeyed("groupsByIdentifier", "MXKStudentGroup", groupsByIdentifier_,
            [](const MXKStudentGroup& g) { return g.groupIdentifier(); });
  readKeyed("studentsByIdentifier", "MXKStudent", studentsByIdentifier_,
            [](const MXKStudent& s) { return s.studentIdentifier(); });
  readKeyed("deviceGroupsByIdentifier", "MXKDeviceGroup", deviceGroupsByIdentifier_,
            [](const MXKDeviceGroup& d) { return d.identifier(); });

  PFValue anchors = coder.decodeValueOfClasses(
      {PFArrayClassName, "FWFControlGroupIdentifier", PFDictionaryClassName, PFStringClassName, PFSetClassName,
       PFDataClassName},
      "studentCertificatePersistentIDsByStudentIdentifierByCourseIdentifier");
  forEachIdentifierKeyedEntry(
      coder, anchors, "studentCertificatePersistentIDsByStudentIdentifierByCourseIdentifier",
      [&](const auto& identifier, const PFValue& v) {
        const auto* byStudent = v.dictionaryValue();
        if (!byStudent) {
          coder.failWithError(PFError::errorWithDomain(PFCocoaErrorDomain, PFCoderReadCorruptError));
          return;
        }
        AnchorEntry entry{identifier, {}};
        for (const auto& [student, ids] : *byStudent) entry.byStudent[student] = anchorsFromValue(ids);
        studentCertificatePersistentIDsByStudentIdentifierByCourseIdentifier_[keyOf(*identifier)] = std::move(entry);
      });

  if (auto managed = decodeFlag(coder, "managed")) modifiable_ = !*managed;
  loggingPrefix_ = prefix ? *prefix : (modifiable_ ? MXKCourseAdHocLoggingPrefix : MXKCourseManagedLoggingPrefix);
  nextAvailableCourseBeaconID_ =
      static_cast<std::uint16_t>(static_cast<std::uint64_t>(decodeInteger(coder, "nextAvailableCourseBeaconID").value_or(0)));
}

void MXKCourseCatalog::encodeWithCoder(PFCoder& coder) const {
  using namespace mxk_catalog_coding;
  if (organizationUUID_) coder.encodeValue(PFValue(*organizationUUID_), "organizationUUID");
  encodeNumber(coder, PFValue(modifiable_), "modifiable");
  coder.encodeValue(PFValue(loggingPrefix_), "loggingPrefix");
  encodeOptionalString(coder, mentorixIdentifier_, "mentorixIdentifier");
  encodeOptionalData(coder, mentorixIdentityPersistentID_, "mentorixIdentityPersistentID");
  encodeOptionalData(coder, stagedMentorixIdentityPersistentID_, "stagedMentorixIdentityPersistentID");
  if (studentCertificatePersistentIDs_) {
    coder.encodeValue(PFValue(PFValue::Array(studentCertificatePersistentIDs_->begin(),
                                             studentCertificatePersistentIDs_->end())),
                      "studentCertificatePersistentIDs");
  }

  std::vector<std::pair<FWFControlGroupIdentifierRef, PFValue>> entries;
  entries.reserve(coursesByIdentifier_.size());
  for (const auto& [key, entry] : coursesByIdentifier_) entries.emplace_back(entry.identifier, PFValue(entry.course));
  coder.encodeValue(identifierKeyedArray(entries), "coursesByIdentifier");

  entries.clear();
  for (const auto& [key, entry] : auxiliaryInfoByCourseIdentifier_) {
    entries.emplace_back(entry.identifier, PFValue(entry.info));
  }
  coder.encodeValue(identifierKeyedArray(entries), "auxiliaryInfoByCourseIdentifier");

  auto writeKeyed = [&](const auto& map, const char* key) {
    PFValue::Dictionary dictionary;
    for (const auto& [name, object] : map) dictionary.emplace(name, PFValue(object));
    coder.encodeValue(PFValue(std::move(dictionary)), key);
  };
  writeKeyed(groupsByIdentifier_, "groupsByIdentifier");
  writeKeyed(studentsByIdentifier_, "studentsByIdentifier");
  writeKeyed(deviceGroupsByIdentifier_, "deviceGroupsByIdentifier");

  entries.clear();
  for (const auto& [key, entry] : studentCertificatePersistentIDsByStudentIdentifierByCourseIdentifier_) {
    PFValue::Dictionary byStudent;
    for (const auto& [student, ids] : entry.byStudent) byStudent.emplace(student, setOfData(ids));
    entries.emplace_back(entry.identifier, PFValue(std::move(byStudent)));
  }
  coder.encodeValue(identifierKeyedArray(entries), "studentCertificatePersistentIDsByStudentIdentifierByCourseIdentifier");
  encodeNumber(coder, PFValue(static_cast<std::int64_t>(nextAvailableCourseBeaconID_)), "nextAvailableCourseBeaconID");
}

// --- Courses ---

std::vector<std::shared_ptr<MXKCourse>> MXKCourseCatalog::courses() const {
  std::vector<std::shared_ptr<MXKCourse>> list;
  list.reserve(coursesByIdentifier_.size());
  for (const auto& [key, entry] : coursesByIdentifier_) list.push_back(entry.course);
  return list;
}

std::shared_ptr<MXKCourse> MXKCourseCatalog::courseWithIdentifier(const FWFControlGroupIdentifier& identifier) const {
  auto it = coursesByIdentifier_.find(keyOf(identifier));
  return it == coursesByIdentifier_.end() ? nullptr : it->second.course;
}

bool MXKCourseCatalog::hasCourseWithGroupID(std::uint16_t groupID) const {
  PFUUID organization = organizationUUID_.value_or(PFUUID());
  return coursesByIdentifier_.count({organization, groupID}) > 0;
}

void MXKCourseCatalog::upsertCourse(const std::shared_ptr<MXKCourse>& course) {
  PF_ASSERT(course != nullptr, "Invalid parameter not satisfying: %@", "course");
  const auto& identifier = course->courseIdentifier();
  willChangeValueForKey("coursesByIdentifier");
  coursesByIdentifier_[keyOf(*identifier)] = {identifier, course};
  recorded_.courses.insert(keyOf(*identifier));
  didChangeValueForKey("coursesByIdentifier");

  std::uint16_t groupID = identifier->groupID();
  if (groupID < nextAvailableCourseBeaconID_) return;
  // Count upward from the next ID, wrapping, and stop after one full round:
  // with every ID taken there is none to give, which
  // nextAvailableCourseIdentifier then reports.
  for (std::uint32_t step = 1; step <= kGroupIDCount; ++step) {
    auto candidate = static_cast<std::uint16_t>((groupID + step) % kGroupIDCount);
    if (!hasCourseWithGroupID(candidate)) {
      nextAvailableCourseBeaconID_ = candidate;
      return;
    }
  }
}

void MXKCourseCatalog::removeCourse(const std::shared_ptr<MXKCourse>& course) {
  PF_ASSERT(course != nullptr, "Invalid parameter not satisfying: %@", "course");
  CourseKey key = keyOf(*course->courseIdentifier());
  willChangeValueForKey("coursesByIdentifier");
  coursesByIdentifier_.erase(key);
  didChangeValueForKey("coursesByIdentifier");
  studentCertificatePersistentIDsByStudentIdentifierByCourseIdentifier_.erase(key);
  recorded_.courses.insert(key);
  recorded_.anchors.insert(key);
}

FWFControlGroupIdentifierRef MXKCourseCatalog::nextAvailableCourseIdentifier(PFErrorRef* error) const {
  PFUUID organization = organizationUUID_.value_or(PFUUID());
  std::uint16_t candidate = nextAvailableCourseBeaconID_;
  if (hasCourseWithGroupID(candidate)) {
    // Only when every ID is taken can the stored ID be in use; look once
    // more in case a course went since.
    bool found = false;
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
  return it == auxiliaryInfoByCourseIdentifier_.end() ? nullptr : it->second.info->copy();
}

void MXKCourseCatalog::upsertAuxiliaryInfoForCourseIdentifier(const std::shared_ptr<MXKCourseAuxiliaryInfo>& info,
                                                              const FWFControlGroupIdentifierRef& identifier) {
  PF_ASSERT(info != nullptr, "Invalid parameter not satisfying: %@", "auxiliaryInfo");
  PF_ASSERT(identifier != nullptr, "Invalid parameter not satisfying: %@", "courseIdentifier");
  auxiliaryInfoByCourseIdentifier_[keyOf(*identifier)] = {identifier, info->copy()};
  recorded_.auxiliaryInfos.insert(keyOf(*identifier));
}

void MXKCourseCatalog::removeAuxiliaryInfoForCourseWithIdentifier(const FWFControlGroupIdentifierRef& identifier) {
  PF_ASSERT(identifier != nullptr, "Invalid parameter not satisfying: %@", "courseIdentifier");
  auxiliaryInfoByCourseIdentifier_.erase(keyOf(*identifier));
  recorded_.auxiliaryInfos.insert(keyOf(*identifier));
}

// --- Certificate anchors ---

MXKPersistentIDSet MXKCourseCatalog::studentCertificateAnchorPersistentIDs() const {
  MXKPersistentIDSet all;
  for (const auto& [key, entry] : studentCertificatePersistentIDsByStudentIdentifierByCourseIdentifier_) {
    for (const auto& [student, ids] : entry.byStudent) all.insert(ids.begin(), ids.end());
  }
  return all;
}

std::optional<MXKPersistentIDSet> MXKCourseCatalog::studentCertificateAnchorPersistentIDsForCourseWithIdentifier(
    const FWFControlGroupIdentifier& id) const {
  std::optional<MXKPersistentIDSet> base;
  if (courseWithIdentifier(id) && studentCertificatePersistentIDs_) {
    base = MXKPersistentIDSet(studentCertificatePersistentIDs_->begin(), studentCertificatePersistentIDs_->end());
  } else if (courseWithIdentifier(id)) {
    base = MXKPersistentIDSet();
  }
  auto it = studentCertificatePersistentIDsByStudentIdentifierByCourseIdentifier_.find(keyOf(id));
  if (it != studentCertificatePersistentIDsByStudentIdentifierByCourseIdentifier_.end() && !it->second.byStudent.empty()) {
    MXKPersistentIDSet all;
    for (const auto& [student, ids] : it->second.byStudent) all.insert(ids.begin(), ids.end());
    return all;
  }
  return base;
}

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
  MXKPersistentIDSet ids =
      studentCertificateAnchorPersistentIDsForStudentWithIdentifierCourseIdentifier(studentIdentifier, *courseIdentifier);
  ids.insert(persistentID);
  setStudentCertificateAnchorPersistentIDsForStudentWithIdentifierCourseIdentifier(ids, studentIdentifier,
                                                                                   courseIdentifier);
}

void MXKCourseCatalog::setStudentCertificateAnchorPersistentIDsForStudentWithIdentifierCourseIdentifier(
    const MXKPersistentIDSet& persistentIDs, const std::string& studentIdentifier,
    const FWFControlGroupIdentifierRef& courseIdentifier) {
  auto& entry = studentCertificatePersistentIDsByStudentIdentifierByCourseIdentifier_[keyOf(*courseIdentifier)];
  if (!entry.identifier) entry.identifier = courseIdentifier;
  if (persistentIDs.empty()) entry.byStudent.erase(studentIdentifier);
  else entry.byStudent[studentIdentifier] = persistentIDs;
  recorded_.anchors.insert(keyOf(*courseIdentifier));
}

void MXKCourseCatalog::removeStudentFromCourse(const std::shared_ptr<MXKStudent>& student,
                                               const std::shared_ptr<MXKCourse>& course) {
  PF_ASSERT(student != nullptr, "Invalid parameter not satisfying: %@", "student");
  PF_ASSERT(course != nullptr, "Invalid parameter not satisfying: %@", "course");
  std::vector<std::string> remaining = course->studentIdentifiers().value_or(std::vector<std::string>());
  remaining.erase(std::remove(remaining.begin(), remaining.end(), student->studentIdentifier()), remaining.end());
  course->setStudentIdentifiers(std::move(remaining));
  setStudentCertificateAnchorPersistentIDsForStudentWithIdentifierCourseIdentifier({}, student->studentIdentifier(),
                                                                                   course->courseIdentifier());
  upsertCourse(course);
}

void MXKCourseCatalog::removeStudentAndAssociatedCertificatesFromCourse(const std::shared_ptr<MXKStudent>& student,
                                                                        const std::shared_ptr<MXKCourse>& course) {
  MXKPersistentIDSet taken = studentCertificateAnchorPersistentIDsForStudentWithIdentifierCourseIdentifier(
      student->studentIdentifier(), *course->courseIdentifier());
  removeStudentFromCourse(student, course);
  MXKPersistentIDSet stillUsed = studentCertificateAnchorPersistentIDs();
  auto chain = keychain();
  for (const PFData& id : taken) {
    if (!stillUsed.count(id)) chain->discardItemWithPersistentID(id);
  }
}

std::optional<PFData> MXKCourseCatalog::mentorixIdentityPersistentIDForCourseWithIdentifier(
    const FWFControlGroupIdentifier& id) const {
  auto course = courseWithIdentifier(id);
  if (modifiable_) {
    return course && course->privateIdentity() ? course->privateIdentity()->activeIdentityPersistentID()
                                               : std::nullopt;
  }
  return course ? mentorixIdentityPersistentID_ : std::nullopt;
}

std::optional<PFData> MXKCourseCatalog::stagedMentorixIdentityPersistentIDForCourseWithIdentifier(
    const FWFControlGroupIdentifier& id) const {
  auto course = courseWithIdentifier(id);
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
  return ids.empty() ? std::nullopt : std::optional<MXKPersistentIDSet>(ids);
}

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
    if (group->courseIdentifier() && group->courseIdentifier()->isEqual(identifier)) groups.push_back(group);
  }
  return groups;
}

std::shared_ptr<MXKStudentGroup> MXKCourseCatalog::groupWithIdentifier(const std::string& identifier) const {
  auto it = groupsByIdentifier_.find(identifier);
  return it == groupsByIdentifier_.end() ? nullptr : it->second;
}

void MXKCourseCatalog::upsertGroup(const std::shared_ptr<MXKStudentGroup>& group) {
  PF_ASSERT(group != nullptr, "Invalid parameter not satisfying: %@", "group");
  groupsByIdentifier_[group->groupIdentifier()] = group;
  recorded_.groups.insert(group->groupIdentifier());
}

void MXKCourseCatalog::removeGroup(const std::shared_ptr<MXKStudentGroup>& group) {
  PF_ASSERT(group != nullptr, "Invalid parameter not satisfying: %@", "group");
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
  recorded_.students.insert(student->studentIdentifier());
  didChangeValueForKey("studentsByIdentifier");
}

void MXKCourseCatalog::upsertMentorix(const std::shared_ptr<MXKStudent>& mentorix) {
  PF_ASSERT(mentorix != nullptr, "Invalid parameter not satisfying: %@", "mentorix");
  mentorixIdentifier_ = mentorix->studentIdentifier();
  upsertStudent(mentorix);
}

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

bool MXKCourseCatalog::hasRecordedChanges() const {
  return !recorded_.courses.empty() || !recorded_.auxiliaryInfos.empty() || !recorded_.anchors.empty() ||
         !recorded_.groups.empty() || !recorded_.students.empty() || !recorded_.deviceGroups.empty();
}

void MXKCourseCatalog::takeContentsOf(MXKCourseCatalog&& other) {
  static const char* const kCollectionKeys[] = {"coursesByIdentifier", "studentsByIdentifier", "deviceGroupsByIdentifier"};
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
  recorded_ = RecordedChanges{};
  for (const char* key : kCollectionKeys) didChangeValueForKey(key);
}

// --- Reading an education configuration-profile payload ---

std::shared_ptr<MXKCourseCatalog> MXKCourseCatalog::initWithDictionary(const PFValue* payload,
                                                                       const ProfileOptions& options,
                                                                       PFErrorRef* error) {
  auto fail = [&](PFErrorRef e) -> std::shared_ptr<MXKCourseCatalog> {
    PFSetError(error, std::move(e));
    return nullptr;
  };
  if (!payload || payload->isNull()) return fail(MXKError(MXKErrorCodeNoConfiguration));
  if (!payload->isDictionary()) return fail(MXKInvalidConfigurationError("", *payload));

  const PFValue& organization = (*payload)[kLSKEDUOrganizationUUIDKey];
  std::optional<PFUUID> uuid;
  if (const std::string* text = organization.stringValue()) uuid = PFUUID::fromString(*text);
  if (!uuid) {
    return fail(MXKInvalidConfigurationError(kLSKEDUOrganizationUUIDKey,
                                             organization.isNull() ? PFValue("") : organization));
  }

  auto catalog = std::make_shared<MXKCourseCatalog>(*uuid, options.loggingPrefix);
  catalog->setModifiable(options.modifiable);
  catalog->mentorixIdentifier_ = mxk_profileOptionalString((*payload)[kLSKEDUSingleUserIdentifierKey]);
  const PFValue& identityID = (*payload)[kLSKEDUPayloadCertificatePersistentIDKey];
  if (const PFData* d = identityID.dataValue()) catalog->mentorixIdentityPersistentID_ = *d;
  if (const auto* anchors = (*payload)[kLSKEDUPayloadMemberCertificateAnchorPersistentIDKey].arrayValue()) {
    std::vector<PFData> ids;
    for (const PFValue& anchor : *anchors) {
      if (const PFData* d = anchor.dataValue()) ids.push_back(*d);
    }
    catalog->studentCertificatePersistentIDs_ = std::move(ids);
  }

  // The teacher identity must be in the keychain, with a teacher certificate.
  const PFData* persistentID = identityID.dataValue();
  auto identity = persistentID ? catalog->keychain()->identityWithPersistentID(*persistentID) : nullptr;
  if (!identity || !identity->certificate()) {
    return fail(MXKInvalidConfigurationError(kLSKEDUPayloadCertificateUUIDKey, *payload));
  }
  const auto& commonNames = identity->certificate()->commonNames();
  if (commonNames.empty() || mxk_profileLowercased(commonNames.front()).rfind("leader", 0) != 0) {
    return fail(MXKError(MXKErrorCodeNotConfiguredAsTeacher));
  }

  const PFValue& groupsValue = (*payload)[kLSKEDUGroupsKey];
  const PFValue::Array* groups = groupsValue.arrayValue();
  if (!groups) return fail(MXKInvalidConfigurationError(kLSKEDUGroupsKey, *payload));
  MXKCourse::ProfileOptions courseOptions;
  courseOptions.modifiable = options.modifiable;
  courseOptions.studentAddType = options.modifiable ? 1 : 0;
  courseOptions.canExpireStudents = true;
  courseOptions.subtitleModifiable = options.subtitleModifiable;
  courseOptions.backgroundModifiable = options.backgroundModifiable;
  courseOptions.mascotModifiable = options.mascotModifiable;
  courseOptions.locationModifiable = false;
  courseOptions.sharedSlatexFeaturesSupported = options.sharedSlatexFeaturesSupported;
  courseOptions.loggingPrefix = options.loggingPrefix;
  courseOptions.remoteConnectable = options.remoteConnectable;
  for (const PFValue& group : *groups) {
    if (!group.isDictionary()) return fail(MXKInvalidConfigurationError(kLSKEDUGroupsKey, groupsValue));
    PFErrorRef courseError;
    auto course = MXKCourse::initWithDictionary(group, *uuid, courseOptions, &courseError);
    if (!course) return fail(courseError);
    const auto& leaders = *course->mentorixIdentifiers();
    if (!catalog->mentorixIdentifier_ ||
        std::find(leaders.begin(), leaders.end(), *catalog->mentorixIdentifier_) == leaders.end()) {
      continue;
    }
    if (catalog->courseWithIdentifier(*course->courseIdentifier())) {
      return fail(MXKErrorWithCodeAndUserInfo(
          MXKErrorCodeCourseIdentifierNotUnique,
          PFValue::Dictionary{{MXKInvalidParameterErrorKey,
                               PFValue(static_cast<std::int64_t>(course->courseIdentifier()->groupID()))}}));
    }
    catalog->upsertCourse(course);
  }
  if (catalog->coursesByIdentifier_.empty()) return fail(MXKError(MXKErrorCodeNotConfiguredAsTeacher));

  const PFValue& usersValue = (*payload)[kLSKEDUUsersKey];
  const PFValue::Array* users = usersValue.arrayValue();
  if (!users) {
    return fail(MXKInvalidConfigurationError(kLSKEDUUsersKey, usersValue.isNull() ? PFValue("") : usersValue));
  }
  for (const PFValue& user : *users) {
    if (!user.isDictionary()) return fail(MXKInvalidConfigurationError(kLSKEDUUsersKey, usersValue));
    PFErrorRef studentError;
    auto student = MXKStudent::initWithDictionary(user, &studentError);
    if (!student) return fail(studentError);
    student->clobberDisplayNameWithGeneratedDisplayNameIfNeeded();
    if (catalog->studentWithIdentifier(student->studentIdentifier())) {
      return fail(MXKErrorWithCodeAndUserInfo(
          MXKErrorCodeStudentIdentifierNotUnique,
          PFValue::Dictionary{{MXKInvalidParameterErrorKey, PFValue(student->studentIdentifier())}}));
    }
    student->setModifiable(options.modifiable);
    catalog->upsertStudent(student);
  }

  const PFValue& deviceGroupsValue = (*payload)[kLSKEDUDeviceGroupsKey];
  if (!deviceGroupsValue.isNull()) {
    const PFValue::Array* deviceGroups = deviceGroupsValue.arrayValue();
    if (!deviceGroups) return fail(MXKInvalidConfigurationError(kLSKEDUDeviceGroupsKey, deviceGroupsValue));
    for (const PFValue& entry : *deviceGroups) {
      if (!entry.isDictionary()) return fail(MXKInvalidConfigurationError(kLSKEDUDeviceGroupsKey, deviceGroupsValue));
      PFErrorRef groupError;
      auto deviceGroup = MXKDeviceGroup::initWithDictionary(entry, &groupError);
      if (!deviceGroup) return fail(groupError);
      if (catalog->deviceGroupWithIdentifier(deviceGroup->identifier())) {
        return fail(MXKErrorWithCodeAndUserInfo(
            MXKErrorCodeDeviceGroupIdentifierNotUnique,
            PFValue::Dictionary{{MXKInvalidParameterErrorKey, PFValue(deviceGroup->identifier())}}));
      }
      catalog->upsertDeviceGroup(deviceGroup);
    }
  }
  return catalog;
}
