#pragma once
// In a process under test every update succeeds at once.

#include "MentorixKit/catalog/MXKACLUpdaterDecorator.h"

class MXKTrialkitIgnoringACLUpdater : public MXKACLUpdaterDecorator {
 public:
  using MXKACLUpdaterDecorator::MXKACLUpdaterDecorator;
  void addCurrentProcessToACLForPersistentID(const std::optional<PFData>& persistentID, Completion completion) override;
};
