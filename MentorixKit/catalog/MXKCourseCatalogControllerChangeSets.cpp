// The catalog controller's changes as a whole and their saves: the saves a
// change asks for are made after it, the changes of one burst in one save,
// and a save that fails leaves the catalogs as the last one that succeeded
// left them, in memory and on disk.

#include <algorithm>

#include "MentorixKit/catalog/MXKCourseCatalog.h"
#include "MentorixKit/catalog/MXKCourseCatalogChangeSet.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/catalog/MXKCourseCatalogControllerSupport.h"
#include "MentorixKit/catalog/MXKCourseCatalogJournalRecord.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/core/storage/MXKJournaledObjectStoring.h"
#include "MentorixKit/core/storage/MXKObjectArchiving.h"
#include "MentorixKit/core/storage/MXKObjectStoring.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFKeyedUnarchiver.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/PFWorkerPool.h"

using namespace mxk_course_catalog_controller;

namespace {
// Below this a journal is never folded into its file: small catalogs are
// cheap to write whole, but not on every change.
constexpr std::uint64_t kMinimumJournalBytesBeforeCompaction = 256u << 10;

// Whether a slot's snapshot and its journal with one more record could, once
// replayed, make a catalog larger than one snapshot may be: the sum bounds
// what the records add. Past it the catalog is written whole, so that the
// store's check of what it can read back sees all of it; as a record the
// change would be kept, and the next compaction would refuse every change
// after it.
bool journalMayOutgrowASnapshot(std::uint64_t snapshotBytes, std::uint64_t journalBytes, std::uint64_t recordBytes) {
  return snapshotBytes + journalBytes + recordBytes > PFKeyedUnarchiverLimits{}.maxInputSize;
}
}  // namespace

void MXKCourseCatalogController::performChanges(const std::function<void()>& changes, Completion completion) {
  PF_ASSERT_MAIN_THREAD();
  // A change made within another joins it; the outer one answers.
  if (changeSet_) {
    changes();
    if (completion) changeSet_->completions.push_back(std::move(completion));
    return;
  }
  auto changeSet = std::make_shared<ChangeSet>();
  for (Slot which : {Slot::Sample, Slot::Managed, Slot::ManagedUser, Slot::VSM, Slot::VSMUser, Slot::AdHoc})
    changeSet->slots.emplace_back(which, slot(which));
  changeSet->targetClassCatalog = targetClassCatalog_;
  changeSet->targetUserCatalog = targetUserCatalog_;
  if (completion) changeSet->completions.push_back(std::move(completion));
  changeSet_ = changeSet;
  changes();
  changeSet_.reset();
  ++catalogVersion_;

  if (changeSet->slotsToSave.empty()) {
    for (auto callback : changeSet->callbacks) notify(callback);
    for (auto& done : changeSet->completions) done(nullptr);
    return;
  }
  auto callbacks = changeSet->callbacks;
  addToPendingSave(*changeSet);
  if (savesInBackground_) {
    scheduleSave();
  } else {
    startSave();
  }
  for (auto callback : callbacks) notify(callback);
}

void MXKCourseCatalogController::setSavesInBackground(bool background) {
  PF_ASSERT_MAIN_THREAD();
  PF_ASSERT(!background || !weak_from_this().expired(), "a controller saving in the background is held by a shared pointer");
  savesInBackground_ = background;
}

void MXKCourseCatalogController::addToPendingSave(ChangeSet& changes) {
  if (!pendingSave_) {
    pendingSave_ = std::make_shared<PendingSave>();
    pendingSave_->slotsBefore = changes.slots;
    pendingSave_->targetClassCatalog = changes.targetClassCatalog;
    pendingSave_->targetUserCatalog = changes.targetUserCatalog;
  }
  pendingSave_->add(changes);
}

void MXKCourseCatalogController::scheduleSave() {
  if (saveScheduled_ || saveInFlight_) return;
  saveScheduled_ = true;
  // After the blocks already queued: the rest of the burst joins this save.
  auto weak = weakAs<MXKCourseCatalogController>();
  PFRunLoop::main().performBlock([weak] {
    if (auto self = weak.lock()) {
      self->saveScheduled_ = false;
      self->startSave();
    }
  });
}

void MXKCourseCatalogController::startSave() {
  PF_ASSERT_MAIN_THREAD();
  if (saveInFlight_ || !pendingSave_) return;
  auto save = std::move(pendingSave_);
  pendingSave_.reset();

  // A catalog held by two slots is written whole to both when either asks for it.
  std::set<const MXKCourseCatalog*> whole;
  for (Slot which : save->slots) {
    const auto& catalog = slot(which);
    const SlotFile& file = slotFiles_[which];
    const std::uint64_t snapshotBytes = file.snapshot ? file.snapshot->size() : 0;
    bool compactionDue = file.journalBytes > std::max(kMinimumJournalBytesBeforeCompaction, snapshotBytes);
    if (catalog && (!journal_ || save->wholeSlots.count(which) || !file.stored || compactionDue))
      whole.insert(catalog.get());
  }
  std::vector<SlotWrite> writes;
  std::map<const MXKCourseCatalog*, std::shared_ptr<const PFData>> records;
  PFErrorRef encodeError;
  // The catalog whole into `write`; false when it cannot be encoded.
  auto writeWhole = [&](SlotWrite& write, const std::shared_ptr<MXKCourseCatalog>& catalog) {
    write.kind = SlotWrite::Kind::Snapshot;
    auto data = MXKArchivedDataForStoredValue(PFValue(catalog), &encodeError);
    if (!data) return false;
    write.data = std::make_shared<const PFData>(std::move(*data));
    if (!journal_) write.catalog = catalog;
    return true;
  };
  for (Slot which : save->slots) {
    const auto& catalog = slot(which);
    SlotWrite write{which, keyForSlot(which), SlotWrite::Kind::Remove, {}, nullptr};
    if (catalog && whole.count(catalog.get())) {
      if (!writeWhole(write, catalog)) break;
    } else if (catalog) {
      write.kind = SlotWrite::Kind::Record;
      auto found = records.find(catalog.get());
      if (found == records.end()) {
        auto data = MXKCourseCatalogJournalRecord::recordTakingChangesOf(*catalog)->archivedData(&encodeError);
        if (!data) break;
        found = records.emplace(catalog.get(), std::make_shared<const PFData>(std::move(*data))).first;
      }
      write.data = found->second;
      const SlotFile& file = slotFiles_[which];
      if (journalMayOutgrowASnapshot(file.snapshot ? file.snapshot->size() : 0, file.journalBytes, write.data->size()) &&
          !writeWhole(write, catalog))
        break;
    }
    writes.push_back(std::move(write));
  }
  if (encodeError) {
    SaveOutcome outcome;
    outcome.error = encodeError;
    saveInFlight_ = true;
    return finishSave(save, outcome);
  }
  for (const auto* catalog : whole) const_cast<MXKCourseCatalog*>(catalog)->clearRecordedChanges();

  saveInFlight_ = true;
  // A store without a journal takes values, which only the main thread may read.
  if (!savesInBackground_ || !journal_) return finishSave(save, performWrites(*store_, journal_, writes));
  auto weak = weakAs<MXKCourseCatalogController>();
  auto store = store_;
  auto* journal = journal_;
  PFWorkerPool::shared().submit([weak, store, journal, save, writes = std::move(writes)] {
    auto outcome = std::make_shared<SaveOutcome>(performWrites(*store, journal, writes));
    PFRunLoop::main().performBlock([weak, save, outcome] {
      if (auto self = weak.lock()) self->finishSave(save, *outcome);
    });
  });
}

MXKCourseCatalogController::SaveOutcome MXKCourseCatalogController::performWrites(MXKObjectStoring& store,
                                                                                 MXKJournaledObjectStoring* journal,
                                                                                 const std::vector<SlotWrite>& writes) {
  SaveOutcome outcome;
  std::vector<MXKJournaledObjectStoring::UndoPoint> undo;
  for (const auto& write : writes) {
    PFErrorRef error;
    bool written = false;
    std::optional<MXKJournaledObjectStoring::UndoPoint> point;
    if (journal) {
      point = journal->beginUndoableWriteForKey(write.key, write.kind != SlotWrite::Kind::Record, &error);
      if (!point) {
        outcome.error = error ? error : MXKError(MXKErrorCodeUnknown);
        break;
      }
    }
    switch (write.kind) {
      case SlotWrite::Kind::Remove: written = store.removeStoredValueForKey(write.key, &error); break;
      case SlotWrite::Kind::Snapshot:
        written = write.catalog ? store.setStoredValueForKey(PFValue(write.catalog), write.key, &error)
                                : journal->setArchivedDataForKey(*write.data, write.key, &error);
        break;
      case SlotWrite::Kind::Record: written = journal->appendJournalRecordForKey(*write.data, write.key, &error); break;
    }
    if (!written) {
      mxk_lessonaryGeneral().error("Failed to save %{public}@ catalog. Error: %{public}@",
                                   catalogDescriptionForKey(write.key).value_or(write.key), PFVerboseDescription(error));
      outcome.error = error ? error : MXKError(MXKErrorCodeUnknown);
      // Whatever the failed write left is taken back with the others.
      if (point) undo.push_back(*point);
      break;
    }
    if (point) undo.push_back(*point);
    outcome.written.emplace_back(write, journal ? journal->journalSizeForKey(write.key) : 0);
  }
  if (outcome.error) {
    // The files this save wrote before the failure go back to what they held.
    for (auto it = undo.rbegin(); it != undo.rend(); ++it) {
      PFErrorRef undoError;
      if (!journal->undoWrite(*it, &undoError))
        mxk_lessonaryGeneral().error("Failed to put back the %{public}@ catalog's file after a failed save. Error: %{public}@",
                                     catalogDescriptionForKey(it->key).value_or(it->key), PFVerboseDescription(undoError));
    }
    outcome.written.clear();
  }
  if (journal)
    for (const auto& point : undo) journal->endUndoableWrite(point);
  return outcome;
}

void MXKCourseCatalogController::finishSave(const std::shared_ptr<PendingSave>& save, const SaveOutcome& outcome) {
  PF_ASSERT_MAIN_THREAD();
  saveInFlight_ = false;
  if (!outcome.error) {
    noteWritten(outcome);
    for (auto& done : save->completions) done(nullptr);
  } else {
    // Every change made since the last save that succeeded fails with it.
    auto later = std::move(pendingSave_);
    pendingSave_.reset();
    putBackAfterFailedSave(*save, later);
    std::vector<ChangeSet::Callback> callbacks;
    if (savesInBackground_) {
      callbacks = save->callbacks;
      if (later) callbacks.insert(callbacks.end(), later->callbacks.begin(), later->callbacks.end());
    }
    std::vector<ChangeSet::Callback> sent;
    for (auto callback : callbacks) {
      if (std::find(sent.begin(), sent.end(), callback) != sent.end()) continue;
      sent.push_back(callback);
      notify(callback);
    }
    for (auto& done : save->completions) done(outcome.error);
    if (later)
      for (auto& done : later->completions) done(outcome.error);
  }
  if (pendingSave_) scheduleSave();
}

void MXKCourseCatalogController::putBackAfterFailedSave(const PendingSave& failed,
                                                       const std::shared_ptr<PendingSave>& later) {
  ++catalogVersion_;
  std::vector<Slot> changed = failed.slots;
  if (later) changed.insert(changed.end(), later->slots.begin(), later->slots.end());
  for (const auto& [which, catalog] : failed.slotsBefore) slot(which) = catalog;
  targetClassCatalog_ = failed.targetClassCatalog;
  targetUserCatalog_ = failed.targetUserCatalog;
  std::set<const MXKCourseCatalog*> done;
  for (Slot which : changed) {
    const auto& catalog = slot(which);
    if (!catalog || !done.insert(catalog.get()).second) continue;
    // What the files hold is what the last good save left.
    auto stored = catalogFromSlotFile(slotFiles_[which]);
    if (!stored) {
      mxk_lessonaryGeneral().error("The %{public}@ catalog has no stored form to go back to after a failed save; "
                                   "it is kept as it is",
                                   catalogDescriptionForKey(keyForSlot(which)).value_or(keyForSlot(which)));
      continue;
    }
    catalog->takeContentsOf(std::move(*stored));
  }
}

void MXKCourseCatalogController::noteWritten(const SaveOutcome& outcome) {
  for (const auto& [write, journalBytes] : outcome.written) {
    SlotFile& file = slotFiles_[write.slot];
    switch (write.kind) {
      case SlotWrite::Kind::Remove: file = SlotFile{}; break;
      case SlotWrite::Kind::Snapshot: file = SlotFile{true, journalBytes, write.data, {}}; break;
      case SlotWrite::Kind::Record:
        file.journalBytes = journalBytes;
        file.records.push_back(write.data);
        break;
    }
  }
}

std::shared_ptr<MXKCourseCatalog> MXKCourseCatalogController::catalogFromSlotFile(const SlotFile& file) {
  if (!file.stored || !file.snapshot) return nullptr;
  PFErrorRef error;
  auto catalog = MXKStoredValueFromArchivedData(*file.snapshot, catalogClasses(), &error).objectAs<MXKCourseCatalog>();
  if (!catalog) return nullptr;
  for (const auto& data : file.records) {
    auto record = MXKCourseCatalogJournalRecord::recordFromArchivedData(*data, &error);
    if (!record) return nullptr;
    record->applyToCatalog(*catalog);
  }
  catalog->clearRecordedChanges();
  return catalog;
}
