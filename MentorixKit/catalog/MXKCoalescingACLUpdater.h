#pragma once
// One update per persistent ID at a time: requests for an ID in progress wait
// for it and all hear its result, first come first. Main thread only.

#include <map>
#include <vector>

#include "MentorixKit/catalog/MXKACLUpdaterDecorator.h"

class MXKCoalescingACLUpdater : public MXKACLUpdaterDecorator {
 public:
  using MXKACLUpdaterDecorator::MXKACLUpdaterDecorator;
  void addCurrentProcessToACLForPersistentID(const std::optional<PFData>& persistentID, Completion completion) override;

 private:
  std::map<PFData, std::vector<Completion>, PFDataLess> completionsByPersistentID_;
};
