#pragma once
// Counts the updates in flight; updatingACL is YES while any is. Observers
// hear only real changes of the flag.

#include <cstddef>

#include "MentorixKit/catalog/MXKACLUpdateStatusReporting.h"
#include "MentorixKit/catalog/MXKACLUpdaterDecorator.h"

class MXKStatusReportingACLUpdater : public MXKACLUpdaterDecorator, public MXKACLUpdateStatusReporting {
 public:
  using MXKACLUpdaterDecorator::MXKACLUpdaterDecorator;

  void addCurrentProcessToACLForPersistentID(const std::optional<PFData>& persistentID, Completion completion) override;
  bool isUpdatingACL() const override { return updatingACL_; }
  PFValue valueForKey(std::string_view key) const override;

 private:
  void incrementCount();
  void decrementCount();
  void updateFlag();

  std::size_t count_ = 0;
  bool updatingACL_ = false;
};
