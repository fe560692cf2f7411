#pragma once
// On Tabrix there is no access list to update: every update succeeds at once.

#include "MentorixKit/catalog/MXKACLUpdaterDecorator.h"

class MXKTabrixIgnoringACLUpdater : public MXKACLUpdaterDecorator {
 public:
  using MXKACLUpdaterDecorator::MXKACLUpdaterDecorator;
  void addCurrentProcessToACLForPersistentID(const std::optional<PFData>& persistentID, Completion completion) override;
};
