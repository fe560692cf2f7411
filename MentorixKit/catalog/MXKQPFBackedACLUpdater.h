#pragma once
// The innermost updater: runs an add-process operation on the shared
// background queue and completes with its error.

#include "MentorixKit/catalog/MXKACLUpdating.h"
#include "platform/foundation/PFObject.h"

class MXKQPFBackedACLUpdater : public PFObject, public MXKACLUpdating {
 public:
  void addCurrentProcessToACLForPersistentID(const std::optional<PFData>& persistentID, Completion completion) override;
};
