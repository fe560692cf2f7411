// The decorators of the access-list updater chain.

#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/primitives/MXKPlatformPrimitives.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/core/values/MXKProcessInfoAdditions.h"
#include "MentorixKit/catalog/MXKCoalescingACLUpdater.h"
#include "MentorixKit/catalog/MXKNilIgnoringACLUpdater.h"
#include "MentorixKit/catalog/MXKOutcomeLoggingACLUpdater.h"
#include "MentorixKit/catalog/MXKStatusReportingACLUpdater.h"
#include "MentorixKit/catalog/MXKSuccessCachingACLUpdater.h"
#include "MentorixKit/catalog/MXKTabrixIgnoringACLUpdater.h"
#include "MentorixKit/catalog/MXKTrialkitIgnoringACLUpdater.h"
#include "platform/foundation/PFAssert.h"

namespace {

// Callers may pass an empty completion, and calling an empty std::function throws
// std::bad_function_call. The decorators below therefore go through this check whenever they
// answer a request themselves.
void complete(const MXKACLUpdating::Completion& completion, PFErrorRef error) {
  if (completion) completion(std::move(error));
}

}  // namespace

MXKACLUpdaterDecorator::MXKACLUpdaterDecorator(std::shared_ptr<MXKACLUpdating> baseUpdater)
    : baseUpdater_(std::move(baseUpdater)) {
  // Tests the member, not the parameter: the parameter was moved from in the initializer and is
  // null by now, whatever the caller passed.
  if (!baseUpdater_) PFFatal(PFFormat("Invalid parameter not satisfying: %@", "baseUpdater"));
}

void MXKACLUpdaterDecorator::addCurrentProcessToACLForPersistentID(const std::optional<PFData>&, Completion) {
  PFFatal(PFFormat("%@ is an abstract method", "addCurrentProcessToACLForPersistentID:completion:"));
}

// --- Status reporting ---

void MXKStatusReportingACLUpdater::addCurrentProcessToACLForPersistentID(const std::optional<PFData>& persistentID,
                                                                         Completion completion) {
  // Counted before forwarding because the base may answer inside the call, as the short-cut
  // updaters below do. Counting afterwards would let the decrement run at zero and trip its
  // assertion.
  incrementCount();
  std::weak_ptr<PFObject> weakSelf = weak_from_this();
  baseUpdater()->addCurrentProcessToACLForPersistentID(
      persistentID, [weakSelf, completion = std::move(completion)](PFErrorRef error) {
        // The count drops before the caller's completion runs, so observers hear that updating has
        // ended before the caller gets its answer. If this updater is already gone only the count
        // is skipped; the caller is still answered.
        if (auto self = std::static_pointer_cast<MXKStatusReportingACLUpdater>(weakSelf.lock())) self->decrementCount();
        complete(completion, std::move(error));
      });
}

void MXKStatusReportingACLUpdater::incrementCount() {
  ++count_;
  updateFlag();
}

void MXKStatusReportingACLUpdater::decrementCount() {
  PF_ASSERT(count_ > 0, "Unbalanced number of calls to incrementCount/decrementCount");
  --count_;
  updateFlag();
}

// Turns the count into a flag and announces only real changes. With two overlapping requests the
// count goes 0, 1, 2, 1, 0: the first step announces true, the last announces false, and the two
// between announce nothing.
void MXKStatusReportingACLUpdater::updateFlag() {
  const bool updating = count_ != 0;
  if (updating != updatingACL_) setValueAnnouncing(MXKUpdatingACLKey, updatingACL_, updating);
}

PFValue MXKStatusReportingACLUpdater::valueForKey(std::string_view key) const {
  // Makes the flag readable by the same key it is announced under; other keys go to the base
  // class.
  if (key == MXKUpdatingACLKey) return updatingACL_;
  return PFObservable::valueForKey(key);
}

// --- Short-cuts ---

void MXKTrialkitIgnoringACLUpdater::addCurrentProcessToACLForPersistentID(const std::optional<PFData>& persistentID,
                                                                          Completion completion) {
  // Under test the request counts as a success at once, inside the call, and the base updater is
  // not asked.
  if (mxk_isBeingTested()) return complete(completion, nullptr);
  baseUpdater()->addCurrentProcessToACLForPersistentID(persistentID, std::move(completion));
}

void MXKTabrixIgnoringACLUpdater::addCurrentProcessToACLForPersistentID(const std::optional<PFData>& persistentID,
                                                                        Completion completion) {
  auto platform = MXK::P()->platform();
  // A missing platform object counts as not Tabrix, so the request is then forwarded.
  if (platform && platform->isTabrix()) return complete(completion, nullptr);
  baseUpdater()->addCurrentProcessToACLForPersistentID(persistentID, std::move(completion));
}

void MXKNilIgnoringACLUpdater::addCurrentProcessToACLForPersistentID(const std::optional<PFData>& persistentID,
                                                                     Completion completion) {
  // Only an absent ID stops here, and it is answered as a success. An ID that is present but has
  // no bytes is passed on.
  if (!persistentID) {
    mxk_lessonaryGeneral().info("Bailing on ACL update due to nil persistent ID");
    return complete(completion, nullptr);
  }
  baseUpdater()->addCurrentProcessToACLForPersistentID(persistentID, std::move(completion));
}

// --- Coalescing ---

void MXKCoalescingACLUpdater::addCurrentProcessToACLForPersistentID(const std::optional<PFData>& persistentID,
                                                                    Completion completion) {
  // The map of waiting completions has no lock; it relies on requests and answers both arriving on
  // the main thread.
  PF_ASSERT_MAIN_THREAD();
  // The nil check comes before this one; a request without an ID passes on.
  if (!persistentID) return baseUpdater()->addCurrentProcessToACLForPersistentID(persistentID, std::move(completion));
  // Creates an empty list for an ID not seen before. An empty list means that no base request is
  // running for the ID, because the answer below erases the whole entry.
  auto& waiting = completionsByPersistentID_[*persistentID];
  const bool first = waiting.empty();
  // Stored before forwarding, since the base may answer inside the call and would otherwise find
  // nobody waiting. An empty completion is stored too, so the list still shows that a request is
  // running. Three requests for one ID made before the answer cause one base call, and their
  // completions run in the order they were made, with the same error.
  waiting.push_back(std::move(completion));
  if (!first) return;
  std::weak_ptr<PFObject> weakSelf = weak_from_this();
  // The answer may come after the caller's reference has ended, so the lambda needs its own copy
  // of the ID.
  const PFData id = *persistentID;
  baseUpdater()->addCurrentProcessToACLForPersistentID(persistentID, [weakSelf, id](PFErrorRef error) {
    PF_ASSERT_MAIN_THREAD();
    auto self = std::static_pointer_cast<MXKCoalescingACLUpdater>(weakSelf.lock());
    if (!self) return;
    auto it = self->completionsByPersistentID_.find(id);
    if (it == self->completionsByPersistentID_.end()) return;
    // The list is moved out and its entry erased before any completion runs. A completion that
    // asks for the same ID again then starts a new base request, instead of joining a list that is
    // already being answered.
    std::vector<Completion> completions = std::move(it->second);
    self->completionsByPersistentID_.erase(it);
    for (const auto& c : completions) complete(c, error);
  });
}

// --- Success cache ---

void MXKSuccessCachingACLUpdater::addCurrentProcessToACLForPersistentID(const std::optional<PFData>& persistentID,
                                                                        Completion completion) {
  // Only successes are remembered, so an ID that failed goes to the base again on the next
  // request. A missing ID is never looked up or stored.
  if (persistentID && succeededPersistentIDs_.count(*persistentID)) return complete(completion, nullptr);
  std::weak_ptr<PFObject> weakSelf = weak_from_this();
  baseUpdater()->addCurrentProcessToACLForPersistentID(
      persistentID, [weakSelf, persistentID, completion = std::move(completion)](PFErrorRef error) {
        auto self = std::static_pointer_cast<MXKSuccessCachingACLUpdater>(weakSelf.lock());
        // Stored before the completion runs, so a repeated request made from within the completion
        // is already answered from the cache.
        if (self && !error && persistentID) self->succeededPersistentIDs_.insert(*persistentID);
        complete(completion, std::move(error));
      });
}

// --- Outcome logging ---

void MXKOutcomeLoggingACLUpdater::addCurrentProcessToACLForPersistentID(const std::optional<PFData>& persistentID,
                                                                        Completion completion) {
  // Describes the ID by its length, so its bytes stay out of the log. The text is built now
  // because the reference may have ended when the answer comes.
  std::string idDescription = persistentID ? PFFormat("persistent ID with length %@", persistentID->size()) : "nil";
  baseUpdater()->addCurrentProcessToACLForPersistentID(
      persistentID, [idDescription, completion = std::move(completion)](PFErrorRef error) {
        if (error) {
          mxk_lessonaryGeneral().error("Failed to update ACL for %{private}@: %{public}@", idDescription,
                                       error->verboseDescription());
        } else {
          mxk_lessonaryGeneral().info("Successfully updated ACL");
        }
        // The error is moved away only here, after the log lines above have read it.
        complete(completion, std::move(error));
      });
}
