#pragma once
// The updater chain the course catalog uses, from the outside in: status
// reporting, the process-under-test and Tabrix short-cuts, the nil check,
// coalescing, the success cache, outcome logging, and the add-process
// operation. Its updatingACL is the status reporter's.

#include <memory>

#include "MentorixKit/catalog/MXKACLUpdateStatusReporting.h"
#include "MentorixKit/catalog/MXKACLUpdating.h"
#include "MentorixKit/catalog/MXKStatusReportingACLUpdater.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFObject.h"

class MXKConcreteACLUpdater : public PFObject, public MXKACLUpdating, public MXKACLUpdateStatusReporting {
 public:
  MXKConcreteACLUpdater();
  // The same chain over another innermost updater (tests).
  explicit MXKConcreteACLUpdater(std::shared_ptr<MXKACLUpdating> innermostUpdater);

  void addCurrentProcessToACLForPersistentID(const std::optional<PFData>& persistentID, Completion completion) override;
  bool isUpdatingACL() const override;
  PFValue valueForKey(std::string_view key) const override;

  const std::shared_ptr<MXKACLUpdating>& baseUpdater() const { return baseUpdater_; }
  const std::shared_ptr<MXKStatusReportingACLUpdater>& baseStatusReporter() const { return baseStatusReporter_; }

 private:
  std::shared_ptr<MXKACLUpdating> baseUpdater_;
  std::shared_ptr<MXKStatusReportingACLUpdater> baseStatusReporter_;
  PFCancelableRef reporterObservation_;
};
