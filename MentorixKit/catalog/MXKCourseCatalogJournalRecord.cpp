/*
 * Turns the changes a catalog has recorded into a record that can be archived, and plays such a
 * record back onto a catalog. Taking a record copies the changed entries into a second, small
 * catalog and the keys of removed entries into six lists, then clears the source's recorded
 * changes. Archiving and reading go through the keyed coder methods, whose key names must agree.
 * Applying hands both parts to the shared field helpers, between the change notifications for the
 * catalog's collections.
 */
#include "MentorixKit/catalog/MXKCourseCatalogJournalRecord.h"

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseAuxiliaryInfo.h"
#include "MentorixKit/catalog/MXKCourseCatalog.h"
#include "MentorixKit/catalog/MXKCourseCatalogFields.h"
#include "MentorixKit/catalog/MXKDeviceGroup.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/catalog/MXKStudentGroup.h"
#include "MentorixKit/core/storage/MXKObjectArchiving.h"

PF_REGISTER_CLASS(MXKCourseCatalogJournalRecord, PFObject);

namespace {

constexpr const char* kChangesKey = "changes";

// Each identifier is stored as an object in the array, which is why decodeIdentifiers asks the
// coder for that class by name.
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

// No array under the key gives an empty list. One member of another class fails the whole decode
// and discards the identifiers read so far, so a shortened removal list is not passed on as if it
// were complete.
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

// Follows the same rule as decodeIdentifiers: with members "a", 5, "b" the coder is failed and the
// result is empty, not "a" and "b".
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
  // applyToCatalog dereferences changes_ without a test, so a record lacking it must not decode
  // successfully. An error the coder already holds is kept, since it tells more about the cause
  // than a missing value does.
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
  // These keys are the stored format: each must match the one the decoding constructor reads, and
  // a renamed key would make existing journals lose that part.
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
  // The default constructor is private, so std::make_shared cannot reach it and the object is
  // created with new.
  std::shared_ptr<MXKCourseCatalogJournalRecord> record(new MXKCourseCatalogJournalRecord());
  auto changes = std::make_shared<MXKCourseCatalog>(PFUUID(), catalog.loggingPrefix_);
  mxk_catalog_fields::copyChanges(catalog, catalog.recorded_, *changes, *record);
  record->changes_ = std::move(changes);
  // Has to come after the copy, which reads the recorded changes. From here on the next record
  // starts empty, so a caller that drops this one loses the account of what changed.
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
    // Also covers a decode that reported no error but gave no record, so that a null result comes
    // with an error in either case.
    PFSetError(error, decodeError ? decodeError : PFError::errorWithDomain(PFCocoaErrorDomain, PFCoderReadCorruptError));
    return nullptr;
  }
  return record;
}

void MXKCourseCatalogJournalRecord::applyToCatalog(MXKCourseCatalog& catalog) const {
  // Observers of these collections are told before the first change and again after the last, so
  // they see the record applied as one step. Every key announced by willChange needs its
  // didChange.
  static const char* const kCollectionKeys[] = {"coursesByIdentifier", "studentsByIdentifier", "deviceGroupsByIdentifier"};
  for (const char* key : kCollectionKeys) catalog.willChangeValueForKey(key);
  mxk_catalog_fields::applyChanges(*changes_, *this, catalog);
  // Called once the new entries and removals are in place but before observers are notified, so
  // they run after the catalog has dealt with its certificates.
  catalog.studentCertificatesChanged();
  for (const char* key : kCollectionKeys) catalog.didChangeValueForKey(key);
}
