#pragma once
// An asynchronous operation that ends exactly once, with a result object or
// an error, and tells registered targets about its events on the main thread.
//
// - Subclasses do their work in main() and end with endOperationWithResultObject
//   or endOperationWithError (any thread; later calls are ignored).
//   operationWillFinish() runs just before the end.
// - cancel() (any thread) only sets isCanceled(); a subclass that stops on
//   cancel does so in didCancel(). One cancelled before it starts ends with
//   error 404 without running main().
// - Events: 1 started, 2 succeeded, 4 failed, 8 progressed; 6 is either end.
//   Each registered target is called once per event, on the main thread, in
//   the order the events happened: within the end call itself when the
//   operation ends on the main thread, otherwise on a later turn of the main
//   loop. A target is held weakly; once it is gone it is not called. A target
//   registered after its event has happened is not called for it.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFOperation.h"
#include "platform/foundation/PFValue.h"

enum KXTOperationEvent : unsigned {
  KXTOperationEventStarted = 1,
  KXTOperationEventSucceeded = 2,
  KXTOperationEventFailed = 4,
  KXTOperationEventFinished = 6,
  KXTOperationEventProgressed = 8,
};

class KXTOperation : public PFOperation {
 public:
  using Selector = std::function<void(const std::shared_ptr<KXTOperation>& operation)>;
  using SelectorWithUserInfo = std::function<void(const std::shared_ptr<KXTOperation>& operation, const PFValue& userInfo)>;

  KXTOperation();
  ~KXTOperation() override;

  bool isCanceled() const { return isCancelled(); }

  void endOperationWithResultObject(std::shared_ptr<PFObject> resultObject);
  void endOperationWithError(PFErrorRef error);

  // Set once the operation has ended.
  std::shared_ptr<PFObject> resultObject() const;
  PFErrorRef error() const;

  // Progress; a change of either count is event 8.
  std::int64_t totalUnitCount() const;
  void setTotalUnitCount(std::int64_t count);
  std::int64_t completedUnitCount() const;
  void setCompletedUnitCount(std::int64_t count);

  // `target` may be empty: the selector is then always called.
  void addTargetSelectorForOperationEvents(const std::shared_ptr<PFObject>& target, Selector selector, unsigned events);
  void addTargetSelectorForOperationEventsUserInfo(const std::shared_ptr<PFObject>& target, SelectorWithUserInfo selector,
                                                   unsigned events, PFValue userInfo);

  void kxt_addDependencies(const std::vector<std::shared_ptr<PFOperation>>& operations);

  std::string description() const override;

 protected:
  // The finishing hook; runs once, on the thread that ends the operation.
  virtual void operationWillFinish() {}
  // Called after a count changed, before the progress event is queued.
  virtual void progressDidChange() {}
  void cancelledBeforeStart() override;

 private:
  void willFinish() final;
  void didBecomeExecuting() final;
  void end(std::shared_ptr<PFObject> result, PFErrorRef error);
  void queueEvent(unsigned event);
  void drainEvents();

  struct Target {
    std::weak_ptr<PFObject> target;
    bool hasTarget = false;
    // One of the two, as added (no wrapper around the plain one).
    Selector selector;
    SelectorWithUserInfo selectorWithUserInfo;
    unsigned events = 0;
    PFValue userInfo;
  };

  mutable std::mutex mutex_;
  bool ended_ = false;
  std::shared_ptr<PFObject> resultObject_;
  PFErrorRef error_;
  std::int64_t totalUnitCount_ = 0;
  std::int64_t completedUnitCount_ = 0;
  void addTarget(const std::shared_ptr<PFObject>& target, Target added, unsigned events);
  const Target& targetAt(std::size_t index) const;

  // Only ever added to, and each target stays where it is, so delivery calls
  // them in place instead of copying the list for every event. Most
  // operations have a few (their follower, a session, a batch): those live
  // in the operation itself; a deque, made only when needed, holds the rest.
  static constexpr std::size_t kInlineTargets = 4;
  std::array<Target, kInlineTargets> inlineTargets_;
  std::unique_ptr<std::deque<Target>> moreTargets_;
  std::size_t targetCount_ = 0;
  std::vector<unsigned> pendingEvents_;
  bool drainPosted_ = false;
  bool draining_ = false;
};

using KXTOperationRef = std::shared_ptr<KXTOperation>;
