#pragma once
// Remembers the IDs updated successfully for its life; a request for one of
// them succeeds at once. Failures are not remembered.

#include <set>

#include "MentorixKit/catalog/MXKACLUpdaterDecorator.h"

class MXKSuccessCachingACLUpdater : public MXKACLUpdaterDecorator {
 public:
  using MXKACLUpdaterDecorator::MXKACLUpdaterDecorator;
  void addCurrentProcessToACLForPersistentID(const std::optional<PFData>& persistentID, Completion completion) override;

 private:
  std::set<PFData, PFDataLess> succeededPersistentIDs_;
};
