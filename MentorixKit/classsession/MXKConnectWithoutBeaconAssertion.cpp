/*
 * Keeps a map from student device pair to running request in step with the pairs the hub lists for
 * one course. Activation and each change notification fetch the full list, and setPairs cancels
 * what has left and starts what is new. A request that ends by itself is logged but stays in the
 * map, so its pair is not asked again until it has left the list and returned. Deactivation is the
 * same update with an empty set.
 */
#include "MentorixKit/classsession/MXKConnectWithoutBeaconAssertion.h"
#include "MentorixKit/core/setup/MXKLoggers.h"

#include "MentorixKit/classsession/MXKLessonaryManager.h"
#include "MentorixKit/protocol/MXKStudentDevicePairIdentifier.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFNotificationCenter.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/requests/LSKConnectWithoutBeaconAssertionRequest.h"

// Orders by string value, so two separate objects naming the same pair count as one key. Neither
// pointer may be null.
bool MXKConnectWithoutBeaconAssertion::PairLess::operator()(
    const std::shared_ptr<MXKStudentDevicePairIdentifier>& a,
    const std::shared_ptr<MXKStudentDevicePairIdentifier>& b) const {
  return a->stringValue() < b->stringValue();
}

MXKConnectWithoutBeaconAssertion::MXKConnectWithoutBeaconAssertion(FWFControlGroupIdentifierRef courseIdentifier,
                                                                   std::shared_ptr<MXKLessonaryManager> lessonaryManager)
    : courseIdentifier_(std::move(courseIdentifier)), lessonaryManager_(std::move(lessonaryManager)) {
  // Checks the members, since the parameters have already been moved from.
  PF_PARAMETER_ASSERT(courseIdentifier_);
  PF_PARAMETER_ASSERT(lessonaryManager_);
}

MXKConnectWithoutBeaconAssertion::~MXKConnectWithoutBeaconAssertion() {
  if (pairsObservation_) pairsObservation_->cancel();
  // No weak reference can be locked any more at this point, so a finish callback triggered by
  // cancel() cannot reach the map during the loop.
  for (const auto& [pair, operation] : operationsByPairIdentifier_) operation->cancel();
}

void MXKConnectWithoutBeaconAssertion::activate() {
  PF_ASSERT_MAIN_THREAD();
  // A second activation would otherwise add a second observer and lose the handle to the first.
  if (active_) return;
  active_ = true;
  updatePairs();
  std::weak_ptr<MXKConnectWithoutBeaconAssertion> weakSelf = weakAs<MXKConnectWithoutBeaconAssertion>();
  pairsObservation_ = PFNotificationCenter::defaultCenter().addObserverForName(
      MXKActiveStudentDevicePairsDidChangeNotification, nullptr, nullptr, [weakSelf](const PFNotification&) {
        auto self = weakSelf.lock();
        if (self && self->active_) self->updatePairs();
      });
}

void MXKConnectWithoutBeaconAssertion::deactivate() {
  PF_ASSERT_MAIN_THREAD();
  if (!active_) return;
  // Cleared before the requests are cancelled, so a notification arriving meanwhile does not start
  // them again.
  active_ = false;
  setPairs({});
  if (pairsObservation_) pairsObservation_->cancel();
  pairsObservation_.reset();
}

std::vector<std::shared_ptr<MXKStudentDevicePairIdentifier>> MXKConnectWithoutBeaconAssertion::pairIdentifiers() const {
  std::vector<std::shared_ptr<MXKStudentDevicePairIdentifier>> pairs;
  for (const auto& [pair, operation] : operationsByPairIdentifier_) pairs.push_back(pair);
  return pairs;
}

void MXKConnectWithoutBeaconAssertion::updatePairs() {
  const auto pairs = lessonaryManager_->studentDevicePairsForCourseWithIdentifier(*courseIdentifier_);
  setPairs(PairSet(pairs.begin(), pairs.end()));
}

// With requests running for A and B and a new set of B and C, A is cancelled, B is left untouched
// and C is started.
void MXKConnectWithoutBeaconAssertion::setPairs(const PairSet& pairs) {
  for (auto it = operationsByPairIdentifier_.begin(); it != operationsByPairIdentifier_.end();) {
    if (pairs.count(it->first)) {
      ++it;
      continue;
    }
    // Taken out of the map before cancelling: a finish callback that runs inside cancel() then
    // finds no entry and logs no error, and the loop's iterator already points past the erased
    // one.
    auto operation = std::move(it->second);
    it = operationsByPairIdentifier_.erase(it);
    operation->cancel();
  }
  std::shared_ptr<LSKConnectWithoutBeaconAssertionRequest> request;
  for (const auto& pair : pairs) {
    if (operationsByPairIdentifier_.count(pair)) continue;
    // One request object serves all the pairs added in this pass, and none is made when nothing is
    // new.
    if (!request) request = std::make_shared<LSKConnectWithoutBeaconAssertionRequest>();
    auto operation = lessonaryManager_->taskOperationToPerformRequestOnStudentDevicePair(request, pair);
    std::weak_ptr<MXKConnectWithoutBeaconAssertion> weakSelf = weakAs<MXKConnectWithoutBeaconAssertion>();
    operation->addTargetSelectorForOperationEventsUserInfo(
        nullptr,
        [weakSelf, pair](const std::shared_ptr<KXTOperation>& ended, const PFValue&) {
          if (auto self = weakSelf.lock())
            self->operationDidFinish(std::static_pointer_cast<KXTRemoteTaskOperation>(ended), pair);
        },
        KXTOperationEventFinished, PFValue(pair->stringValue()));
    // Recorded before it is queued, so that operationDidFinish recognises the operation however
    // soon it ends.
    operationsByPairIdentifier_[pair] = operation;
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
  }
}

void MXKConnectWithoutBeaconAssertion::operationDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation,
                                                          const std::shared_ptr<MXKStudentDevicePairIdentifier>& pair) {
  auto it = operationsByPairIdentifier_.find(pair);
  // Ignores operations that setPairs removed or has since replaced, so a late finish of an old one
  // is not taken for the current one.
  if (it == operationsByPairIdentifier_.end() || it->second != operation) return;
  // Not restarted: the pair gets a new one when it leaves and comes back.
  mxk_lessonaryGeneral().error("Connect without beacon assertion operation finished for pair identifier %{public}@. Error: %{public}@",
                 pair->stringValue(), PFVerboseDescription(operation->error()));
}
