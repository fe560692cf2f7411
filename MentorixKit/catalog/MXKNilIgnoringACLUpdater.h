#pragma once
// A request without a persistent ID succeeds at once.

#include "MentorixKit/catalog/MXKACLUpdaterDecorator.h"

class MXKNilIgnoringACLUpdater : public MXKACLUpdaterDecorator {
 public:
  using MXKACLUpdaterDecorator::MXKACLUpdaterDecorator;
  void addCurrentProcessToACLForPersistentID(const std::optional<PFData>& persistentID, Completion completion) override;
};
