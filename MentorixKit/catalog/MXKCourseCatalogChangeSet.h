#pragma once
// Private to the catalog controller's files: one change of the catalogs
// while it is being made (MXKCourseCatalogController::performChanges), and
// one save of the changes of a burst (what it writes, whom it answers, what
// a failure goes back to).

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "platform/foundation/PFData.h"

struct MXKCourseCatalogController::ChangeSet {
  using Callback = void (MXKCourseCatalogControllerDelegate::*)(MXKCourseCatalogController&);

  // What each slot held when the change began and the targets then.
  std::vector<std::pair<Slot, std::shared_ptr<MXKCourseCatalog>>> slots;
  std::shared_ptr<MXKCourseCatalog> targetClassCatalog;
  std::shared_ptr<MXKCourseCatalog> targetUserCatalog;
  // Slots to write when the change ends, in the order first asked for, and
  // those to write whole (the others write the entries their catalog
  // recorded as changed).
  std::vector<Slot> slotsToSave;
  std::set<Slot> wholeSlots;
  // Delegate callbacks to send when the change ends, in the order asked for.
  std::vector<Callback> callbacks;
  // Answered when the save holding the change is on disk, or has failed.
  std::vector<Completion> completions;

  void markSlot(Slot which, bool whole) {
    if (std::find(slotsToSave.begin(), slotsToSave.end(), which) == slotsToSave.end()) slotsToSave.push_back(which);
    if (whole) wholeSlots.insert(which);
  }
};

struct MXKCourseCatalogController::PendingSave {
  // The slots and targets as the last save that succeeded left them: what
  // a failed save goes back to.
  std::vector<std::pair<Slot, std::shared_ptr<MXKCourseCatalog>>> slotsBefore;
  std::shared_ptr<MXKCourseCatalog> targetClassCatalog;
  std::shared_ptr<MXKCourseCatalog> targetUserCatalog;
  std::vector<Slot> slots;
  std::set<Slot> wholeSlots;
  std::vector<ChangeSet::Callback> callbacks;
  std::vector<Completion> completions;

  void add(ChangeSet& changes) {
    for (Slot which : changes.slotsToSave)
      if (std::find(slots.begin(), slots.end(), which) == slots.end()) slots.push_back(which);
    wholeSlots.insert(changes.wholeSlots.begin(), changes.wholeSlots.end());
    callbacks.insert(callbacks.end(), changes.callbacks.begin(), changes.callbacks.end());
    for (auto& completion : changes.completions) completions.push_back(std::move(completion));
    changes.completions.clear();
  }
};

struct MXKCourseCatalogController::SlotWrite {
  enum class Kind { Remove, Snapshot, Record };
  Slot slot;
  std::string key;
  Kind kind;
  std::shared_ptr<const PFData> data;
  // The catalog itself, for a store that takes values (written on the main thread).
  std::shared_ptr<MXKCourseCatalog> catalog;
};

struct MXKCourseCatalogController::SaveOutcome {
  PFErrorRef error;
  // The writes made, each with its journal's size after it.
  std::vector<std::pair<SlotWrite, std::uint64_t>> written;
};
