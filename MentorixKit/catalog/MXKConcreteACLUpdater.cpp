/*
 * Wraps the innermost updater in a chain of decorators and sends requests in at the outermost one.
 * The status reporter at that outer end also supplies updatingACL, whose changes are passed on to
 * this object's own observers.
 */
#include "MentorixKit/catalog/MXKConcreteACLUpdater.h"

#include "MentorixKit/catalog/MXKCoalescingACLUpdater.h"
#include "MentorixKit/catalog/MXKNilIgnoringACLUpdater.h"
#include "MentorixKit/catalog/MXKOutcomeLoggingACLUpdater.h"
#include "MentorixKit/catalog/MXKQPFBackedACLUpdater.h"
#include "MentorixKit/catalog/MXKSuccessCachingACLUpdater.h"
#include "MentorixKit/catalog/MXKTabrixIgnoringACLUpdater.h"
#include "MentorixKit/catalog/MXKTrialkitIgnoringACLUpdater.h"

MXKConcreteACLUpdater::MXKConcreteACLUpdater() : MXKConcreteACLUpdater(std::make_shared<MXKQPFBackedACLUpdater>()) {}

MXKConcreteACLUpdater::MXKConcreteACLUpdater(std::shared_ptr<MXKACLUpdating> innermostUpdater) {
  // Each line wraps the one before, so a request meets the layers in reverse order: reporter,
  // Trialkit, Tabrix, nil, coalescing, caching, logging, innermost. Reordering the lines changes
  // which requests reach a layer.
  std::shared_ptr<MXKACLUpdating> chain = std::make_shared<MXKOutcomeLoggingACLUpdater>(std::move(innermostUpdater));
  chain = std::make_shared<MXKSuccessCachingACLUpdater>(chain);
  chain = std::make_shared<MXKCoalescingACLUpdater>(chain);
  chain = std::make_shared<MXKNilIgnoringACLUpdater>(chain);
  chain = std::make_shared<MXKTabrixIgnoringACLUpdater>(chain);
  chain = std::make_shared<MXKTrialkitIgnoringACLUpdater>(chain);
  baseStatusReporter_ = std::make_shared<MXKStatusReportingACLUpdater>(chain);
  baseUpdater_ = baseStatusReporter_;
  // Our updatingACL is the reporter's: pass its changes on to our observers.
  reporterObservation_ = baseStatusReporter_->addObserver(
      MXKUpdatingACLKey, PFKeyValueObservingOptionPrior, [this](const PFKeyValueChange& change) {
        // The prior option makes a change arrive twice, before and after, which gives the matching
        // willChange and didChange calls. The closure captures this, so the observation must not
        // outlive this object.
        if (change.isPrior) {
          willChangeValueForKey(MXKUpdatingACLKey);
        } else {
          didChangeValueForKey(MXKUpdatingACLKey);
        }
      });
}

void MXKConcreteACLUpdater::addCurrentProcessToACLForPersistentID(const std::optional<PFData>& persistentID,
                                                                  Completion completion) {
  baseUpdater_->addCurrentProcessToACLForPersistentID(persistentID, std::move(completion));
}

bool MXKConcreteACLUpdater::isUpdatingACL() const { return baseStatusReporter_->isUpdatingACL(); }

PFValue MXKConcreteACLUpdater::valueForKey(std::string_view key) const {
  // The value lives in the reporter, so a lookup by key has to be answered from there.
  if (key == MXKUpdatingACLKey) return isUpdatingACL();
  return PFObservable::valueForKey(key);
}
