#pragma once
// The liveness token of one course's class session in the app. Whoever needs
// the session to stay alive lights the flame and keeps the claim it gets.
// The first claim of an out flame queues one lifecycle operation, which keeps
// the daemon's active class equal to this course; when the last claim goes
// (cancelled or released), or the flame is extinguished, that operation is
// cancelled (it clears the daemon's active class), the did-extinguish
// publisher fires and the reporter hears of the end. Going out may be told
// more than once for one lit period (a claim invalidated by extinguish() and
// cancelled afterwards finds the table empty again): listeners treat a
// repeat as harmless. Main thread.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFResult.h"
#include "platform/publish/AnyPublisher.h"
#include "platform/publish/PassthroughSubject.h"

class LVMClassSessionLifecycleOperation;
class PFOperationQueue;

// Tells the usage statistics that a class session began or ended.
class LVMClassSessionFlameAnalyticsReporter {
 public:
  virtual ~LVMClassSessionFlameAnalyticsReporter() = default;
  virtual void classSessionDidBegin(const FWFControlGroupIdentifierRef& courseIdentifier) = 0;
  virtual void classSessionDidEnd(const FWFControlGroupIdentifierRef& courseIdentifier) = 0;
};

class LVMClassSessionFlame : public PFObject {
 public:
  // One hold on a flame. It keeps no reference to its flame; releasing it is
  // cancelling it.
  class Claim : public PFObject {
   public:
    using Handler = std::function<void()>;

    explicit Claim(Handler cancelationHandler);
    ~Claim() override;
    std::string className() const override { return "LVMClassSessionFlameClaim"; }

    // Runs the cancelation handler, once.
    void cancel();
    // Runs the invalidation handlers, in the order added, once.
    void invalidate();
    // On an invalidated claim the handler runs at once and is not kept.
    void addInvalidationHandler(Handler handler);
    bool didInvalidate() const { return didInvalidate_; }

   private:
    friend class LVMClassSessionFlame;
    Handler cancelationHandler_;
    std::vector<Handler> invalidationHandlers_;
    bool didInvalidate_ = false;
  };

  // The queue is the factory's lifecycle queue (width 1).
  LVMClassSessionFlame(FWFControlGroupIdentifierRef courseIdentifier,
                       std::shared_ptr<PFOperationQueue> classSessionLifecycleSerialQueue,
                       std::shared_ptr<LVMClassSessionFlameAnalyticsReporter> analyticsReporter);
  std::string className() const override { return "LVMClassSessionFlame"; }

  const FWFControlGroupIdentifierRef& courseIdentifier() const { return courseIdentifier_; }
  const std::shared_ptr<PFOperationQueue>& classSessionLifecycleSerialQueue() const {
    return classSessionLifecycleSerialQueue_;
  }
  // The operation of the current lit period, or none.
  const std::shared_ptr<LVMClassSessionLifecycleOperation>& lifecycleOperation() const { return lifecycleOperation_; }

  [[nodiscard]] std::shared_ptr<Claim> light();
  // Invalidates every claim (their cancelation handlers do not run) and
  // goes out, unless an invalidation handler lit the flame again.
  void extinguish();
  bool hasClaims() const { return !claimsByIdentifier_.empty(); }
  // A new wrapper of the one subject on every read.
  pub::AnyPublisher<PFVoid, pub::Never> didExtinguishPublisher() const { return didExtinguishSubject_.eraseToAnyPublisher(); }

 private:
  std::shared_ptr<Claim> makeClaim();
  void goOut();

  FWFControlGroupIdentifierRef courseIdentifier_;
  std::shared_ptr<PFOperationQueue> classSessionLifecycleSerialQueue_;
  std::shared_ptr<LVMClassSessionFlameAnalyticsReporter> analyticsReporter_;
  std::shared_ptr<LVMClassSessionLifecycleOperation> lifecycleOperation_;
  // Held weakly, so that a holder that drops its claim cancels it: a strong
  // table would keep a dropped claim, and the class, alive for good.
  std::map<std::string, std::weak_ptr<Claim>> claimsByIdentifier_;
  pub::PassthroughSubject<PFVoid, pub::Never> didExtinguishSubject_;
};

using LVMClassSessionFlameClaim = LVMClassSessionFlame::Claim;
