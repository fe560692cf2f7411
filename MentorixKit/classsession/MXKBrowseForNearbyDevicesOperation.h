#pragma once
// Keeps nearby-student browsing on for as long as it runs: it holds one
// count of the hub's browsing from its start until it is cancelled, then
// ends with the task framework's error 404 (or the hub's error when the
// stop fails). A failed start ends it with the hub's error.

#include "MentorixKit/catalog/MXKCatalogTaskOperationBody.h"

class MXKBrowseForNearbyDevicesOperation : public MXKMentorixTaskOperation {
  MXK_CATALOG_TASK_OPERATION_BODY(MXKBrowseForNearbyDevicesOperation)

 protected:
  void didCancel() override;

 private:
  void cancelIfNeeded();

  // Main thread: whether this handler holds a count of the browse.
  bool startedBrowsing_ = false;
};
