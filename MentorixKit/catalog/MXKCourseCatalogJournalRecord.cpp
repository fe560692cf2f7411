#include "MentorixKit/catalog/MXKCourseCatalogJournalRecord.h"

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseAuxiliaryInfo.h"
#include "MentorixKit/catalog/MXKCourseCatalog.h"
#include "MentorixKit/catalog/MXKDeviceGroup.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/catalog/MXKStudentGroup.h"
#include "MentorixKit/core/storage/MXKObjectArchiving.h"

PF_REGISTER_CLASS(MXKCourseCatalogJournalRecord, PFObject);

namespace {

constexpr const char* kChangesKey = "changes";

PFValue identifierArray(const std::vector<FWFControlGroupIdentifierRef>& identifiers) {
  PFValue::Array array;
  for (const auto& identifier : identifiers) array.emplace_back(identifier);
  return PFValue(std::move(array));
}

PFValue stringArray(const std::vector<std::string>& strings) {
  PFValue::Array array;
  for (const auto& text : strings) array.emplace_back(text);
  return PFValue(std::move(array));
}

std::vector<FWFControlGroupIdentifierRef> decodeIdentifiers(PFCoder& coder, std::string_view key) {
  std::vector<FWFControlGroupIdentifierRef> identifiers;
  auto array = coder.decodeArrayOfClasses({"FWFControlGroupIdentifier"}, key);
  if (!array) return identifiers;
  for (const auto& member : *array) {
    auto identifier = member.objectAs<FWFControlGroupIdentifier>();
    if (!identifier) {
      coder.failWithError(PFError::errorWithDomain(PFCocoaErrorDomain, PFCoderReadCorruptError));
      return {};
    }
    identifiers.push_back(std::move(identifier));
  }
  return identifiers;
}

std::vector<std::string> decodeStringList(PFCoder& coder, std::string_view key) {
  std::vector<std::string> strings;
  auto array = coder.decodeArrayOfClasses({PFStringClassName}, key);
  if (!array) return strings;
  for (const auto& member : *array) {
    const std::string* text = member.stringValue();
    if (!text) {
      coder.failWithError(PFError::errorWithDomain(PFCocoaErrorDomain, PFCoderReadCorruptError));
      return {};
    }
    strings.push_back(*text);
  }
  return strings;
}

}  // namespace

MXKCourseCatalogJournalRecord::MXKCourseCatalogJournalRecord(PFCoder& coder) {
  changes_ = coder.decodeObjectOfClass<MXKCourseCatalog>(kChangesKey);
  if (!changes_ && !coder.error())
    coder.failWithError(PFError::errorWithDomain(PFCocoaErrorDomain, PFCoderValueNotFoundError));
  removedCourses_ = decodeIdentifiers(coder, "removedCourses");
  removedAuxiliaryInfos_ = decodeIdentifiers(coder, "removedAuxiliaryInfos");
  removedAnchors_ = decodeIdentifiers(coder, "removedAnchors");
  removedGroups_ = decodeStringList(coder, "removedGroups");
  removedStudents_ = decodeStringList(coder, "removedStudents");
  removedDeviceGroups_ = decodeStringList(coder, "removedDeviceGroups");
}

void MXKCourseCatalogJournalRecord::encodeWithCoder(PFCoder& coder) const {
  coder.encodeObject(changes_, kChangesKey);
  coder.encodeValue(identifierArray(removedCourses_), "removedCourses");
  coder.encodeValue(identifierArray(removedAuxiliaryInfos_), "removedAuxiliaryInfos");
  coder.encodeValue(identifierArray(removedAnchors_), "removedAnchors");
  coder.encodeValue(stringArray(removedGroups_), "removedGroups");
  coder.encodeValue(stringArray(removedStudents_), "removedStudents");
  coder.encodeValue(stringArray(removedDeviceGroups_), "removedDeviceGroups");
}

std::shared_ptr<MXKCourseCatalogJournalRecord> MXKCourseCatalogJournalRecord::recordTakingChangesOf(
    MXKCourseCatalog& catalog) {
  std::shared_ptr<MXKCourseCatalogJournalRecord> record(new MXKCourseCatalogJournalRecord());
  auto changes = std::make_shared<MXKCourseCatalog>(PFUUID(), catalog.loggingPrefix_);
  changes->modifiable_ = catalog.modifiable_;
  changes->nextAvailableCourseBeaconID_ = catalog.nextAvailableCourseBeaconID_;
  changes->mentorixIdentityPersistentID_ = catalog.mentorixIdentityPersistentID_;
  changes->stagedMentorixIdentityPersistentID_ = catalog.stagedMentorixIdentityPersistentID_;
  changes->organizationUUID_ = catalog.organizationUUID_;
  changes->mentorixIdentifier_ = catalog.mentorixIdentifier_;
  changes->studentCertificatePersistentIDs_ = catalog.studentCertificatePersistentIDs_;

  const auto& recorded = catalog.recorded_;
  auto identifierOf = [](const MXKCourseCatalog::CourseKey& key) {
    return std::make_shared<FWFControlGroupIdentifier>(key.first, key.second);
  };
  // Each changed entry is either there (its value now) or gone (its key).
  auto copyCourseKeyed = [&](const std::set<MXKCourseCatalog::CourseKey>& keys, const auto& from, auto& to,
                             std::vector<FWFControlGroupIdentifierRef>& removed) {
    for (const auto& key : keys) {
      auto it = from.find(key);
      if (it == from.end()) removed.push_back(identifierOf(key));
      else to.insert_or_assign(key, it->second);
    }
  };
  copyCourseKeyed(recorded.courses, catalog.coursesByIdentifier_, changes->coursesByIdentifier_, record->removedCourses_);
  copyCourseKeyed(recorded.auxiliaryInfos, catalog.auxiliaryInfoByCourseIdentifier_,
                  changes->auxiliaryInfoByCourseIdentifier_, record->removedAuxiliaryInfos_);
  copyCourseKeyed(recorded.anchors, catalog.studentCertificatePersistentIDsByStudentIdentifierByCourseIdentifier_,
                  changes->studentCertificatePersistentIDsByStudentIdentifierByCourseIdentifier_,
                  record->removedAnchors_);
  auto copyStringKeyed = [](const std::set<std::string>& keys, const auto& from, auto& to,
                            std::vector<std::string>& removed) {
    for (const auto& key : keys) {
      auto it = from.find(key);
      if (it == from.end()) removed.push_back(key);
      else to.insert_or_assign(key, it->second);
    }
  };
  copyStringKeyed(recorded.groups, catalog.groupsByIdentifier_, changes->groupsByIdentifier_, record->removedGroups_);
  copyStringKeyed(recorded.students, catalog.studentsByIdentifier_, changes->studentsByIdentifier_,
                  record->removedStudents_);
  copyStringKeyed(recorded.deviceGroups, catalog.deviceGroupsByIdentifier_, changes->deviceGroupsByIdentifier_,
                  record->removedDeviceGroups_);
  record->changes_ = std::move(changes);
  catalog.clearRecordedChanges();
  return record;
}

std::optional<PFData> MXKCourseCatalogJournalRecord::archivedData(PFErrorRef* error) {
  return MXKArchivedDataForStoredValue(PFValue(sharedAs<MXKCourseCatalogJournalRecord>()), error);
}

std::shared_ptr<MXKCourseCatalogJournalRecord> MXKCourseCatalogJournalRecord::recordFromArchivedData(
    const PFData& data, PFErrorRef* error) {
  static const PFAllowedClasses classes{"MXKCourseCatalogJournalRecord"};
  PFErrorRef decodeError;
  PFValue value = MXKStoredValueFromArchivedData(data, classes, &decodeError);
  auto record = value.objectAs<MXKCourseCatalogJournalRecord>();
  if (!record) {
    PFSetError(error, decodeError ? decodeError : PFError::errorWithDomain(PFCocoaErrorDomain, PFCoderReadCorruptError));
    return nullptr;
  }
  return record;
}

void MXKCourseCatalogJournalRecord::applyToCatalog(MXKCourseCatalog& catalog) const {
  static const char* const kCollectionKeys[] = {"coursesByIdentifier", "studentsByIdentifier", "deviceGroupsByIdentifier"};
  for (const char* key : kCollectionKeys) catalog.willChangeValueForKey(key);
  const MXKCourseCatalog& changes = *changes_;
  catalog.modifiable_ = changes.modifiable_;
  catalog.nextAvailableCourseBeaconID_ = changes.nextAvailableCourseBeaconID_;
  catalog.mentorixIdentityPersistentID_ = changes.mentorixIdentityPersistentID_;
  catalog.stagedMentorixIdentityPersistentID_ = changes.stagedMentorixIdentityPersistentID_;
  catalog.loggingPrefix_ = changes.loggingPrefix_;
  catalog.organizationUUID_ = changes.organizationUUID_;
  catalog.mentorixIdentifier_ = changes.mentorixIdentifier_;
  catalog.studentCertificatePersistentIDs_ = changes.studentCertificatePersistentIDs_;
  auto merge = [](const auto& from, auto& to) {
    for (const auto& [key, value] : from) to.insert_or_assign(key, value);
  };
  merge(changes.coursesByIdentifier_, catalog.coursesByIdentifier_);
  merge(changes.auxiliaryInfoByCourseIdentifier_, catalog.auxiliaryInfoByCourseIdentifier_);
  merge(changes.studentCertificatePersistentIDsByStudentIdentifierByCourseIdentifier_,
        catalog.studentCertificatePersistentIDsByStudentIdentifierByCourseIdentifier_);
  merge(changes.groupsByIdentifier_, catalog.groupsByIdentifier_);
  merge(changes.studentsByIdentifier_, catalog.studentsByIdentifier_);
  merge(changes.deviceGroupsByIdentifier_, catalog.deviceGroupsByIdentifier_);
  for (const auto& id : removedCourses_) catalog.coursesByIdentifier_.erase(MXKCourseCatalog::keyOf(*id));
  for (const auto& id : removedAuxiliaryInfos_) catalog.auxiliaryInfoByCourseIdentifier_.erase(MXKCourseCatalog::keyOf(*id));
  for (const auto& id : removedAnchors_)
    catalog.studentCertificatePersistentIDsByStudentIdentifierByCourseIdentifier_.erase(MXKCourseCatalog::keyOf(*id));
  for (const auto& name : removedGroups_) catalog.groupsByIdentifier_.erase(name);
  for (const auto& name : removedStudents_) catalog.studentsByIdentifier_.erase(name);
  for (const auto& name : removedDeviceGroups_) catalog.deviceGroupsByIdentifier_.erase(name);
  for (const char* key : kCollectionKeys) catalog.didChangeValueForKey(key);
}
