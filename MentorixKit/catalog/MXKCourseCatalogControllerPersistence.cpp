// The catalog controller's six slots and how each is read from and saved to
// the object store under its key.

#include "MentorixKit/catalog/MXKCourseCatalogController.h"

#include <map>

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseCatalog.h"
#include "MentorixKit/catalog/MXKCourseCatalogChangeSet.h"
#include "MentorixKit/catalog/MXKCourseCatalogControllerSupport.h"
#include "MentorixKit/catalog/MXKCourseCatalogJournalRecord.h"
#include "MentorixKit/core/storage/MXKJournaledObjectStoring.h"
#include "MentorixKit/core/storage/MXKObjectArchiving.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/core/storage/MXKObjectStoring.h"

using namespace mxk_course_catalog_controller;

// Returns a reference to the member itself, so callers can assign through it to fill or clear a
// slot.
std::shared_ptr<MXKCourseCatalog>& MXKCourseCatalogController::slot(Slot which) {
  switch (which) {
    case Slot::Sample: return sampleCatalog_;
    case Slot::Managed: return managedCatalog_;
    case Slot::ManagedUser: return managedUserCatalog_;
    case Slot::VSM: return VSMCatalog_;
    case Slot::VSMUser: return VSMUserCatalog_;
    case Slot::AdHoc: return adHocCatalog_;
  }
  return adHocCatalog_;
}

// Managed and VSM slots have a separate user catalog; any other slot is its own pair. Callers
// compare the addresses of the two references to tell the cases apart.
std::shared_ptr<MXKCourseCatalog>& MXKCourseCatalogController::pairedUserCatalog(Slot which) {
  switch (which) {
    case Slot::Managed: return managedUserCatalog_;
    case Slot::VSM: return VSMUserCatalog_;
    default: return slot(which);
  }
}

// Stored catalogs are found again under these keys, so changing one would leave what was saved
// under the old key unread.
const char* MXKCourseCatalogController::keyForSlot(Slot which) {
  switch (which) {
    case Slot::Sample: return MXKSampleCourseCatalogKey;
    case Slot::Managed: return MXKManagedCourseCatalogKey;
    case Slot::ManagedUser: return MXKUserCourseCatalogKey;
    case Slot::VSM: return MXKVSMCourseCatalogKey;
    case Slot::VSMUser: return MXKVSMUserCourseCatalogKey;
    case Slot::AdHoc: return MXKAdHocCourseCatalogKey;
  }
  return MXKAdHocCourseCatalogKey;
}

std::optional<MXKCourseCatalogController::Slot> MXKCourseCatalogController::slotHolding(
    const MXKCourseCatalog* catalog) const {
  // Without this check a null pointer would match the first empty slot.
  if (!catalog) return std::nullopt;
  const std::pair<const MXKCourseCatalog*, Slot> order[] = {
      {managedCatalog_.get(), Slot::Managed}, {managedUserCatalog_.get(), Slot::ManagedUser},
      {VSMCatalog_.get(), Slot::VSM},         {VSMUserCatalog_.get(), Slot::VSMUser},
      {adHocCatalog_.get(), Slot::AdHoc},     {sampleCatalog_.get(), Slot::Sample}};
  // Compares objects, not contents. A catalog that has since been replaced is in no slot, so
  // saving it through saveCatalog does nothing.
  for (const auto& [held, which] : order) {
    if (held == catalog) return which;
  }
  return std::nullopt;
}

// Reads a slot's catalog and notes in slotFiles_ what the store holds for it. Null means either
// that nothing usable was stored or that the read failed; only the failure is logged. The caller
// puts the result into the slot.
std::shared_ptr<MXKCourseCatalog> MXKCourseCatalogController::persistedCatalogForKey(const std::string& key,
                                                                                   Slot which) {
  PFErrorRef error;
  PFValue value = store_->storedValueForKeyOfClasses(key, catalogClasses(), &error);
  // Reset before the error check, so a failed read leaves no snapshot or records from an earlier
  // one behind.
  slotFiles_[which] = SlotFile{};
  if (error) {
    mxk_lessonaryGeneral().error("Failed to read persisted %{public}@ catalog. Error: %{public}@",
                                 catalogDescriptionForKey(key).value_or(key), error->verboseDescription());
    return nullptr;
  }
  auto catalog = value.objectAs<MXKCourseCatalog>();
  if (!catalog) return nullptr;
  SlotFile& file = slotFiles_[which];
  file.stored = true;
  // A store without a journal has no changes to replay, so the catalog is complete as read; its
  // snapshot is made by archiving it again.
  if (!journal_) {
    if (auto data = MXKArchivedDataForStoredValue(PFValue(catalog), nullptr))
      file.snapshot = std::make_shared<const PFData>(std::move(*data));
    return catalog;
  }
  if (auto data = journal_->archivedDataForKey(key, nullptr)) file.snapshot = std::make_shared<const PFData>(std::move(*data));
  // The changes saved after the file was written, in order. A record that
  // passes the journal's check but does not read is as good as a damaged
  // tail: it and what follows are left out.
  std::size_t applied = 0;
  auto records = journal_->journalRecordsForKey(key);
  for (const auto& data : records) {
    PFErrorRef recordError;
    auto record = MXKCourseCatalogJournalRecord::recordFromArchivedData(data, &recordError);
    // With five records of which the third does not read, applied is 2 and the message reports 5 -
    // 2 - 1 = 2 records after it. The first two stay applied.
    if (!record) {
      mxk_lessonaryGeneral().error("The %{public}@ catalog's journal holds a record that does not read; it and the %{public}@ "
                                   "after it are left out. Error: %{public}@",
                                   catalogDescriptionForKey(key).value_or(key), std::to_string(records.size() - applied - 1),
                                   PFVerboseDescription(recordError));
      break;
    }
    record->applyToCatalog(*catalog);
    file.records.push_back(std::make_shared<const PFData>(data));
    ++applied;
  }
  // Changes noted during the replay are in the journal already; left in place, they would count as
  // unsaved.
  catalog->clearRecordedChanges();
  file.journalBytes = journal_->journalSizeForKey(key);
  return catalog;
}

// Writes one slot whole and at once, and returns null on success. An empty slot becomes a removal
// of its key, so a cleared catalog does not come back at the next read.
PFErrorRef MXKCourseCatalogController::writeSlot(Slot which) {
  const auto& catalog = slot(which);
  SlotWrite write{which, keyForSlot(which), catalog ? SlotWrite::Kind::Snapshot : SlotWrite::Kind::Remove, {}, nullptr};
  if (catalog) {
    PFErrorRef error;
    auto data = MXKArchivedDataForStoredValue(PFValue(catalog), &error);
    if (!data) {
      mxk_lessonaryGeneral().error("Failed to save %{public}@ catalog. Error: %{public}@",
                                   catalogDescriptionForKey(write.key).value_or(write.key), PFVerboseDescription(error));
      return error ? error : MXKError(MXKErrorCodeUnknown);
    }
    write.data = std::make_shared<const PFData>(std::move(*data));
    // The catalog object itself goes along only when there is no journal; with one, the write
    // carries just the archived data.
    if (!journal_) write.catalog = catalog;
  }
  SaveOutcome outcome = performWrites(*store_, journal_, {write});
  // Leaving before the recorded changes are cleared keeps them for a later save, and the version
  // and file notes stay as they were.
  if (outcome.error) return outcome.error;
  if (catalog) catalog->clearRecordedChanges();
  noteWritten(outcome);
  ++catalogVersion_;
  return nullptr;
}

// Takes one of three ways: within a change the slot is only marked, with background saves a change
// is opened just for it, and otherwise it is written at once. The last way ignores the whole flag,
// since writeSlot writes a full snapshot, and drops the returned error.
void MXKCourseCatalogController::saveSlot(Slot which, bool whole) {
  if (changeSet_) return changeSet_->markSlot(which, whole);
  // In the background a save may be on its way: this one queues behind it,
  // so that an older state never lands after a newer one.
  if (savesInBackground_) return performChanges([&] { changeSet_->markSlot(which, whole); });
  writeSlot(which);
}

void MXKCourseCatalogController::saveCatalog(const std::shared_ptr<MXKCourseCatalog>& catalog) {
  if (auto which = slotHolding(catalog.get())) saveSlot(*which);
}

// Asks for the recorded changes alone to be saved. That request reaches only the change set; a
// direct write is still a full one.
void MXKCourseCatalogController::saveCatalogChanges(const std::shared_ptr<MXKCourseCatalog>& catalog) {
  if (auto which = slotHolding(catalog.get())) saveSlot(*which, false);
}

void MXKCourseCatalogController::saveClassAndUserCatalogs(bool whole) {
  if (auto which = slotHolding(targetClassCatalog_.get())) saveSlot(*which, whole);
  // When one catalog serves as both targets, it was saved by the line above and must not be saved
  // twice.
  if (targetUserCatalog_ == targetClassCatalog_) return;
  if (auto which = slotHolding(targetUserCatalog_.get())) saveSlot(*which, whole);
}

// Names the catalogs that can serve as user catalogs, by their store keys; the managed and VSM
// class catalogs get no name. The null check comes first because null would otherwise equal an
// empty slot.
std::optional<std::string> MXKCourseCatalogController::nameForUserCatalog(
    const std::shared_ptr<MXKCourseCatalog>& catalog) const {
  if (!catalog) return std::nullopt;
  if (catalog == adHocCatalog_) return std::string(MXKAdHocCourseCatalogKey);
  if (catalog == VSMUserCatalog_) return std::string(MXKVSMUserCourseCatalogKey);
  if (catalog == managedUserCatalog_) return std::string(MXKUserCourseCatalogKey);
  if (catalog == sampleCatalog_) return std::string(MXKSampleCourseCatalogKey);
  return std::nullopt;
}

// The reverse of nameForUserCatalog. Null may mean an unknown name or a known one whose slot is
// empty.
std::shared_ptr<MXKCourseCatalog> MXKCourseCatalogController::catalogForName(const std::string& name) const {
  if (name == MXKAdHocCourseCatalogKey) return adHocCatalog_;
  if (name == MXKVSMUserCourseCatalogKey) return VSMUserCatalog_;
  if (name == MXKUserCourseCatalogKey) return managedUserCatalog_;
  if (name == MXKSampleCourseCatalogKey) return sampleCatalog_;
  return nullptr;
}

std::optional<std::string> MXKCourseCatalogController::catalogDescriptionForKey(const std::string& key) {
  // Never destroyed: a save on a worker thread may still name its catalog
  // while the process exits.
  static const auto* words = new std::map<std::string, std::string>{{MXKManagedCourseCatalogKey, "managed"},
                                                                    {MXKUserCourseCatalogKey, "managed user"},
                                                                    {MXKVSMCourseCatalogKey, "vsm"},
                                                                    {MXKVSMUserCourseCatalogKey, "vsm user"},
                                                                    {MXKAdHocCourseCatalogKey, "adhoc"}};
  // The sample key has no words here, which is why callers fall back to the key itself in their
  // messages.
  auto it = words->find(key);
  return it == words->end() ? std::nullopt : std::optional<std::string>(it->second);
}
