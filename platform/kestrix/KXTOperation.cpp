/*
 * Ends an operation once, with a result or an error, and delivers its events to targets on the
 * main thread. end() stores the outcome, finishes the base operation and then queues the event;
 * queueEvent drains the queue at once on the main thread, or posts a drain to the main loop from
 * others. The mutex guards the outcome, counts, targets and pending events, but is released before
 * hooks and selectors run, so these may call back into the operation. draining_ has no lock
 * because only the main thread touches it.
 */
#include "platform/kestrix/KXTOperation.h"

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTError.h"

KXTOperation::KXTOperation() = default;

void KXTOperation::didBecomeExecuting() { queueEvent(KXTOperationEventStarted); }

KXTOperation::~KXTOperation() = default;

void KXTOperation::cancelledBeforeStart() { endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled)); }

void KXTOperation::endOperationWithResultObject(std::shared_ptr<PFObject> resultObject) {
  end(std::move(resultObject), nullptr);
}

void KXTOperation::endOperationWithError(PFErrorRef error) {
  // A null error must be replaced, since end() takes a missing error for success and would send
  // event 2 instead of 4.
  if (!error) error = KXTErrorWithCodeAndUserInfo(KXTErrorInvalidParameter, {{kKXTInvalidParameterErrorKey, "error"}});
  end(nullptr, std::move(error));
}

void KXTOperation::end(std::shared_ptr<PFObject> result, PFErrorRef error) {
  {
    std::lock_guard lock(mutex_);
    // The flag and the outcome change under one lock, so when two threads end the operation
    // together the first wins whole and the other leaves no trace.
    if (ended_) return;
    ended_ = true;
    resultObject_ = std::move(result);
    error_ = std::move(error);
  }
  // Keep the operation alive through its own end and the events.
  auto self = sharedAs<KXTOperation>();
  const bool failed = this->error() != nullptr;
  // The outcome is stored by now, so code that runs on finishing can already read it; the end
  // event follows afterwards.
  finish();
  queueEvent(failed ? KXTOperationEventFailed : KXTOperationEventSucceeded);
}

void KXTOperation::willFinish() { operationWillFinish(); }

std::shared_ptr<PFObject> KXTOperation::resultObject() const {
  std::lock_guard lock(mutex_);
  return resultObject_;
}

PFErrorRef KXTOperation::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

std::int64_t KXTOperation::totalUnitCount() const {
  std::lock_guard lock(mutex_);
  return totalUnitCount_;
}

std::int64_t KXTOperation::completedUnitCount() const {
  std::lock_guard lock(mutex_);
  return completedUnitCount_;
}

void KXTOperation::setTotalUnitCount(std::int64_t count) {
  {
    std::lock_guard lock(mutex_);
    if (totalUnitCount_ == count) return;
    totalUnitCount_ = count;
  }
  // Called after the lock is released: the mutex is not recursive, so an override reading either
  // count would otherwise deadlock.
  progressDidChange();
  queueEvent(KXTOperationEventProgressed);
}

void KXTOperation::setCompletedUnitCount(std::int64_t count) {
  {
    std::lock_guard lock(mutex_);
    if (completedUnitCount_ == count) return;
    completedUnitCount_ = count;
  }
  progressDidChange();
  queueEvent(KXTOperationEventProgressed);
}

void KXTOperation::addTargetSelectorForOperationEvents(const std::shared_ptr<PFObject>& target, Selector selector,
                                                       unsigned events) {
  PF_PARAMETER_ASSERT(selector != nullptr);
  Target added;
  added.selector = std::move(selector);
  addTarget(target, std::move(added), events);
}

void KXTOperation::addTargetSelectorForOperationEventsUserInfo(const std::shared_ptr<PFObject>& target,
                                                               SelectorWithUserInfo selector, unsigned events,
                                                               PFValue userInfo) {
  PF_PARAMETER_ASSERT(selector != nullptr);
  Target added;
  added.selectorWithUserInfo = std::move(selector);
  added.userInfo = std::move(userInfo);
  addTarget(target, std::move(added), events);
}

void KXTOperation::addTarget(const std::shared_ptr<PFObject>& target, Target added, unsigned events) {
  added.target = target;
  // Once the weak pointer is empty, a target that is gone looks like one never given. The flag
  // tells them apart: the first is skipped, the second is still called.
  added.hasTarget = target != nullptr;
  added.events = events;
  std::lock_guard lock(mutex_);
  if (targetCount_ < kInlineTargets) {
    inlineTargets_[targetCount_] = std::move(added);
  } else {
    if (!moreTargets_) moreTargets_ = std::make_unique<std::deque<Target>>();
    moreTargets_->push_back(std::move(added));
  }
  ++targetCount_;
}

const KXTOperation::Target& KXTOperation::targetAt(std::size_t index) const {
  // With four inline places, index 5 is entry 1 of the deque. Adding at a deque's end leaves
  // references to its elements valid, so drainEvents can go on using a target after unlocking.
  return index < kInlineTargets ? inlineTargets_[index] : (*moreTargets_)[index - kInlineTargets];
}

void KXTOperation::kxt_addDependencies(const std::vector<std::shared_ptr<PFOperation>>& operations) {
  for (const auto& operation : operations)
    if (operation) addDependency(operation);
}

void KXTOperation::queueEvent(unsigned event) {
  bool post = false;
  {
    std::lock_guard lock(mutex_);
    pendingEvents_.push_back(event);
    // One posted drain serves all events queued before it runs. It clears the flag under the same
    // lock that finds the queue empty, so an event arriving just after that posts a new drain and
    // is not left behind.
    if (!PFIsMainThread() && !drainPosted_) post = drainPosted_ = true;
  }
  if (PFIsMainThread()) {
    drainEvents();
  } else if (post) {
    auto self = sharedAs<KXTOperation>();
    PFRunLoop::main().performBlock([self] { self->drainEvents(); });
  }
}

void KXTOperation::drainEvents() {
  // Events queued from inside a target are delivered by the outer drain, in order.
  if (draining_) return;
  draining_ = true;
  auto self = sharedAs<KXTOperation>();
  for (;;) {
    unsigned event;
    std::size_t count;
    {
      std::lock_guard lock(mutex_);
      drainPosted_ = false;
      if (pendingEvents_.empty()) break;
      event = pendingEvents_.front();
      pendingEvents_.erase(pendingEvents_.begin());
      count = targetCount_;  // those registered by now hear this event
    }
    for (std::size_t i = 0; i < count; ++i) {
      const Target* target;
      {
        std::lock_guard lock(mutex_);
        target = &targetAt(i);
      }
      if (!(target->events & event)) continue;
      // Held through the call, so the target can't be destroyed while its selector runs.
      std::shared_ptr<PFObject> keep = target->target.lock();
      if (target->hasTarget && !keep) continue;
      if (target->selector)
        target->selector(self);
      else
        target->selectorWithUserInfo(self, target->userInfo);
    }
  }
  draining_ = false;
}

std::string KXTOperation::description() const {
  return PFFormat("<%@: %p>", className(), static_cast<const void*>(this));
}
