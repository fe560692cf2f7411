#pragma once
// Keeps one long-running request open on every connected enrolled device of
// a course while active, asking the devices to stay connected to the teacher
// even where they cannot see the class-session beacon. It follows the active
// pairs of the class through MXKActiveStudentDevicePairsDidChangeNotification.
// Main thread.

#include <map>
#include <memory>
#include <set>

#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFObject.h"

class KXTRemoteTaskOperation;
class MXKLessonaryManager;
class MXKStudentDevicePairIdentifier;

class MXKConnectWithoutBeaconAssertion : public PFObject {
 public:
  // Both are required.
  MXKConnectWithoutBeaconAssertion(FWFControlGroupIdentifierRef courseIdentifier,
                                   std::shared_ptr<MXKLessonaryManager> lessonaryManager);
  ~MXKConnectWithoutBeaconAssertion() override;

  const FWFControlGroupIdentifierRef& courseIdentifier() const { return courseIdentifier_; }
  const std::shared_ptr<MXKLessonaryManager>& lessonaryManager() const { return lessonaryManager_; }

  bool isActive() const { return active_; }
  // Starts an assertion on each pair of the course now and on each that
  // comes later. Must be held by std::shared_ptr.
  void activate();
  // Cancels every assertion.
  void deactivate();

  // The pairs that have an assertion running (or ended and not yet left).
  std::vector<std::shared_ptr<MXKStudentDevicePairIdentifier>> pairIdentifiers() const;

 private:
  struct PairLess {
    bool operator()(const std::shared_ptr<MXKStudentDevicePairIdentifier>& a,
                    const std::shared_ptr<MXKStudentDevicePairIdentifier>& b) const;
  };
  using PairSet = std::set<std::shared_ptr<MXKStudentDevicePairIdentifier>, PairLess>;

  void updatePairs();
  void setPairs(const PairSet& pairs);
  void operationDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation,
                          const std::shared_ptr<MXKStudentDevicePairIdentifier>& pair);

  std::map<std::shared_ptr<MXKStudentDevicePairIdentifier>, std::shared_ptr<KXTRemoteTaskOperation>, PairLess>
      operationsByPairIdentifier_;
  bool active_ = false;
  FWFControlGroupIdentifierRef courseIdentifier_;
  std::shared_ptr<MXKLessonaryManager> lessonaryManager_;
  PFCancelableRef pairsObservation_;
};
