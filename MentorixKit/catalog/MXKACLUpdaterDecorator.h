#pragma once
// The base of the updaters that wrap another: each does one thing around the
// request and forwards the rest to its base updater.

#include <memory>

#include "MentorixKit/catalog/MXKACLUpdating.h"
#include "platform/foundation/PFObject.h"

class MXKACLUpdaterDecorator : public PFObject, public MXKACLUpdating {
 public:
  // A missing base is a programming error.
  explicit MXKACLUpdaterDecorator(std::shared_ptr<MXKACLUpdating> baseUpdater);

  const std::shared_ptr<MXKACLUpdating>& baseUpdater() const { return baseUpdater_; }
  // Abstract: each decorator says what it does.
  void addCurrentProcessToACLForPersistentID(const std::optional<PFData>& persistentID, Completion completion) override;

 private:
  std::shared_ptr<MXKACLUpdating> baseUpdater_;
};
