#pragma once
// Private to the catalog controller's files: one change of the catalogs
// while it is being made (MXKCourseCatalogController::performChanges).

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "platform/foundation/PFData.h"

struct MXKCourseCatalogController::ChangeSet {
  using Callback = void (MXKCourseCatalogControllerDelegate::*)(MXKCourseCatalogController&);

  // What each slot held when the change began, the targets then, and the
  // archive of each distinct catalog then: what a failed change goes back to.
  std::vector<std::pair<Slot, std::shared_ptr<MXKCourseCatalog>>> slots;
  std::vector<std::pair<std::shared_ptr<MXKCourseCatalog>, PFData>> archives;
  std::shared_ptr<MXKCourseCatalog> targetClassCatalog;
  std::shared_ptr<MXKCourseCatalog> targetUserCatalog;
  // Slots to write when the change ends, in the order first asked for.
  std::vector<Slot> slotsToSave;
  // Delegate callbacks to send when the change ends, in the order asked for.
  std::vector<Callback> callbacks;

  void markSlot(Slot which) {
    if (std::find(slotsToSave.begin(), slotsToSave.end(), which) == slotsToSave.end()) slotsToSave.push_back(which);
  }
};
