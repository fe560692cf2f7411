#pragma once
// Watches key paths of one object, collects those whose value really changed
// and hands them to its delegate in one batch on a later turn of the main run
// loop. Main thread only; observes from creation until release.

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFKeyValueChange.h"
#include "platform/foundation/PFObject.h"

class MXKAffectingKeysKVOAccumulator;

class MXKAffectingKeysKVOAccumulatorDelegate {
 public:
  virtual ~MXKAffectingKeysKVOAccumulatorDelegate() = default;
  virtual void accumulatorDidDrainWithAffectedKeyPaths(MXKAffectingKeysKVOAccumulator& accumulator,
                                                       const std::set<std::string>& affectedKeyPaths) = 0;
};

class MXKAffectingKeysKVOAccumulator : public PFObject {
 public:
  // `object` must be a PFObservable.
  MXKAffectingKeysKVOAccumulator(std::shared_ptr<PFObject> object, std::string identifier,
                                 std::set<std::string> affectingKeyPaths,
                                 const std::shared_ptr<MXKAffectingKeysKVOAccumulatorDelegate>& delegate);
  ~MXKAffectingKeysKVOAccumulator() override;

  // True when the change has no old value or its new value differs from it.
  static bool changeContainsDifference(const PFKeyValueChange& change);

  const std::string& identifier() const { return identifier_; }
  std::shared_ptr<MXKAffectingKeysKVOAccumulatorDelegate> delegate() const { return delegate_.lock(); }
  bool isScheduled() const { return pending_.has_value(); }

 private:
  void integrateChangeForKeyPath(const PFKeyValueChange& change, const std::string& keyPath);
  void drain();

  std::shared_ptr<PFObject> object_;
  std::set<std::string> affectingKeyPaths_;
  std::string identifier_;
  std::weak_ptr<MXKAffectingKeysKVOAccumulatorDelegate> delegate_;
  std::optional<std::set<std::string>> pending_;
  std::vector<PFCancelableRef> registrations_;
  std::shared_ptr<MXKAffectingKeysKVOAccumulator*> self_;
};
