#pragma once
// An observation that can be pointed at another object, key paths and options at any time and
// switched on and off. Registrations exist only while resumed and always match
// the latest request; the delegate hears of every change without details.
// Releasing it removes its registrations.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "MentorixKit/core/observation/MXKKVOObservationSpecification.h"
#include "MentorixKit/core/observation/MXKResumable.h"
#include "MentorixKit/core/observation/MXKSuspendable.h"

class MXKTogglableKVOObservation;

class MXKTogglableKVOObservationDelegate {
 public:
  virtual ~MXKTogglableKVOObservationDelegate() = default;
  virtual void observationDidFire(MXKTogglableKVOObservation& observation) = 0;
};

class MXKTogglableKVOObservation : public PFObject, public MXKResumable, public MXKSuspendable {
 public:
  MXKTogglableKVOObservation();
  ~MXKTogglableKVOObservation() override;

  // A request equal to the current one changes nothing.
  void setObservedObjectKeyPathsOptions(std::shared_ptr<PFObject> object, std::set<std::string> keyPaths,
                                        PFKeyValueObservingOptions options);
  void resume() override;
  void suspend() override;
  bool isResumed() const { return resumed_; }

  std::shared_ptr<MXKTogglableKVOObservationDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<MXKTogglableKVOObservationDelegate>& d) { delegate_ = d; }

 private:
  void update();
  void startObserving();
  void stopObserving();

  bool resumed_ = false;
  std::weak_ptr<MXKTogglableKVOObservationDelegate> delegate_;
  std::shared_ptr<MXKKVOObservationSpecification> requested_;
  std::shared_ptr<MXKKVOObservationSpecification> effective_;
  std::vector<PFCancelableRef> registrations_;
  // Lets callbacks reach this object without keeping it alive.
  std::shared_ptr<MXKTogglableKVOObservation*> self_;
};
