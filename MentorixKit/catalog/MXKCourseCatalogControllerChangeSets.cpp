// The catalog controller's changes as a whole: the saves a change asks for
// are made when it ends, and a change that cannot be saved leaves the
// catalogs as they were, in memory and on disk.

#include <limits>

#include "MentorixKit/catalog/MXKCourseCatalog.h"
#include "MentorixKit/catalog/MXKCourseCatalogChangeSet.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/catalog/MXKCourseCatalogControllerSupport.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFKeyedArchiver.h"
#include "platform/foundation/PFKeyedUnarchiver.h"

using namespace mxk_course_catalog_controller;

namespace {
// The archives of a change are this process's own bytes, made a moment ago:
// reading them back is bounded only by what made them.
PFKeyedUnarchiver::Limits ownArchiveLimits() {
  PFKeyedUnarchiver::Limits limits;
  limits.maxInputSize = std::numeric_limits<std::uint32_t>::max();
  limits.maxObjectCount = std::numeric_limits<std::uint32_t>::max();
  limits.maxDecodedBytes = std::numeric_limits<std::size_t>::max();
  return limits;
}
}  // namespace

PFErrorRef MXKCourseCatalogController::performChanges(const std::function<void()>& changes) {
  PF_ASSERT_MAIN_THREAD();
  // A change made within another joins it; the outer one answers.
  if (changeSet_) {
    changes();
    return nullptr;
  }
  PFErrorRef error;
  auto changeSet = beginChangeSet(&error);
  if (!changeSet) return error;
  changeSet_ = changeSet;
  changes();
  changeSet_.reset();
  return endChangeSet(*changeSet);
}

std::shared_ptr<MXKCourseCatalogController::ChangeSet> MXKCourseCatalogController::beginChangeSet(PFErrorRef* error) {
  auto changes = std::make_shared<ChangeSet>();
  for (Slot which : {Slot::Sample, Slot::Managed, Slot::ManagedUser, Slot::VSM, Slot::VSMUser, Slot::AdHoc}) {
    const auto& catalog = slot(which);
    changes->slots.emplace_back(which, catalog);
    if (!catalog) continue;
    bool archived = std::any_of(changes->archives.begin(), changes->archives.end(),
                                [&](const auto& entry) { return entry.first == catalog; });
    if (archived) continue;
    auto data = PFKeyedArchiver::archivedDataWithRootObject(catalog, error);
    // Without a copy to go back to, no change is made at all.
    if (!data) {
      mxk_lessonaryGeneral().error("Failed to copy the %{public}@ catalog before a change. Error: %{public}@",
                     catalogDescriptionForKey(keyForSlot(which)).value_or(keyForSlot(which)),
                     PFVerboseDescription(error ? *error : nullptr));
      return nullptr;
    }
    changes->archives.emplace_back(catalog, std::move(*data));
  }
  changes->targetClassCatalog = targetClassCatalog_;
  changes->targetUserCatalog = targetUserCatalog_;
  return changes;
}

PFErrorRef MXKCourseCatalogController::endChangeSet(ChangeSet& changes) {
  PFErrorRef failure;
  std::vector<Slot> written;
  for (Slot which : changes.slotsToSave) {
    failure = writeSlot(which);
    if (failure) break;
    written.push_back(which);
  }
  if (failure) {
    restoreChangeSet(changes);
    // The files written before the failure hold the change: they go back
    // to what memory holds again.
    for (Slot which : written) writeSlot(which);
  }
  for (auto callback : changes.callbacks) notify(callback);
  return failure;
}

void MXKCourseCatalogController::restoreChangeSet(ChangeSet& changes) {
  for (const auto& [which, catalog] : changes.slots) slot(which) = catalog;
  for (const auto& [catalog, data] : changes.archives) {
    PFErrorRef error;
    auto copy = std::dynamic_pointer_cast<MXKCourseCatalog>(
        PFKeyedUnarchiver::unarchiveObjectOfClasses({catalog->className()}, data, &error, ownArchiveLimits()));
    if (!copy) {
      mxk_lessonaryGeneral().error("Failed to put a catalog back after a failed save. Error: %{public}@",
                     PFVerboseDescription(error));
      continue;
    }
    catalog->takeContentsOf(std::move(*copy));
  }
  targetClassCatalog_ = changes.targetClassCatalog;
  targetUserCatalog_ = changes.targetUserCatalog;
}
