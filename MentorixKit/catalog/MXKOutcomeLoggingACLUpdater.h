#pragma once
// Logs each update's outcome once; the persistent ID appears only as its length.

#include "MentorixKit/catalog/MXKACLUpdaterDecorator.h"

class MXKOutcomeLoggingACLUpdater : public MXKACLUpdaterDecorator {
 public:
  using MXKACLUpdaterDecorator::MXKACLUpdaterDecorator;
  void addCurrentProcessToACLForPersistentID(const std::optional<PFData>& persistentID, Completion completion) override;
};
