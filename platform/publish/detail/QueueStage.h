#pragma once
// The downstream end of operators that gather values from several upstreams
// or from another thread (merge, combineLatest, flatMap, switchToLatest,
// receiveOn, debounce). Values wait in a queue until the downstream has
// demand; one caller at a time drains the queue, so the downstream is never
// called from two threads at once and sees values in queue order. A finish
// waits behind the queued values; a failure drops them and goes out at once.
// With a run loop, draining always happens in a block posted to that loop.
//
// Upstream subscriptions live in slots owned by the stage, so that cancel()
// and a failure can cancel all of them.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/foundation/PFRunLoop.h"
#include "platform/publish/detail/UpstreamSlot.h"

namespace pub::detail {

template <class O, class F>
class QueueStage : public Subscription, public std::enable_shared_from_this<QueueStage<O, F>> {
 public:
  QueueStage(SubscriberRef<O, F> downstream, PFRunLoop* deliveryLoop)
      : downstream_(std::move(downstream)), loop_(deliveryLoop) {}

  void request(Demand demand) override {
    if (!demand.isPositive()) return;
    auto self = this->shared_from_this();  // the downstream may let go of us while we call it
    {
      std::lock_guard lock(mutex_);
      if (closed_) return;
      demand_ += demand;
    }
    demandAdded(demand);
    drain();
  }
  void cancel() override {
    auto self = this->shared_from_this();
    {
      std::lock_guard lock(mutex_);
      if (closed_) return;
      closed_ = true;
      values_.clear();
    }
    cancelSlots();
    cancelled();
  }

 protected:
  // The downstream asked for more (by request or by the value it just took).
  virtual void demandAdded(Demand) {}
  virtual void cancelled() {}

  void handOut() { downstream_->receiveSubscription(this->shared_from_this()); }

  void enqueue(O value) {
    std::lock_guard lock(mutex_);
    if (closed_ || completion_) return;
    values_.push_back(std::move(value));
  }
  void enqueueCompletion(const Completion<F>& completion) {
    {
      std::lock_guard lock(mutex_);
      if (closed_ || completion_) return;
      if (completion.isFailure()) values_.clear();
      completion_ = completion;
    }
    if (completion.isFailure()) cancelSlots();
  }
  bool isClosed() {
    std::lock_guard lock(mutex_);
    return closed_ || completion_;
  }

  void drain() {
    if (loop_) {
      {
        std::lock_guard lock(mutex_);
        if (posted_) return;
        posted_ = true;
      }
      loop_->performBlock([self = this->shared_from_this()] {
        {
          std::lock_guard lock(self->mutex_);
          self->posted_ = false;
        }
        self->drainHere();
      });
    } else {
      drainHere();
    }
  }

  // Slots: one per upstream subscription.
  std::shared_ptr<UpstreamSlot> addSlot() {
    auto slot = std::make_shared<UpstreamSlot>();
    bool closed;
    {
      std::lock_guard lock(mutex_);
      closed = closed_ || completion_;
      if (!closed) slots_.push_back(slot);
    }
    if (closed) slot->cancel();
    return slot;
  }
  void removeSlot(const std::shared_ptr<UpstreamSlot>& slot) {
    std::lock_guard lock(mutex_);
    std::erase(slots_, slot);
  }
  void cancelSlots() {
    std::vector<std::shared_ptr<UpstreamSlot>> slots;
    {
      std::lock_guard lock(mutex_);
      slots.swap(slots_);
    }
    for (auto& slot : slots) slot->cancel();
  }

  // An upstream subscriber that feeds this stage through two functions.
  template <class I, class FI>
  class Side final : public Subscriber<I, FI> {
   public:
    Side(std::shared_ptr<UpstreamSlot> slot, Demand initialDemand, std::function<void(const I&)> onValue,
         std::function<void(const Completion<FI>&)> onCompletion, std::function<void()> onSubscribed = {})
        : slot_(std::move(slot)),
          initialDemand_(initialDemand),
          onValue_(std::move(onValue)),
          onCompletion_(std::move(onCompletion)),
          onSubscribed_(std::move(onSubscribed)) {}
    void receiveSubscription(const SubscriptionRef& subscription) override {
      if (!slot_->set(subscription)) return;
      if (onSubscribed_) onSubscribed_();
      subscription->request(initialDemand_);
    }
    Demand receive(const I& value) override {
      onValue_(value);
      return Demand::none();
    }
    void receiveCompletion(const Completion<FI>& completion) override {
      slot_->release();
      onCompletion_(completion);
    }

   private:
    std::shared_ptr<UpstreamSlot> slot_;
    Demand initialDemand_;
    std::function<void(const I&)> onValue_;
    std::function<void(const Completion<FI>&)> onCompletion_;
    std::function<void()> onSubscribed_;
  };

 private:
  void drainHere() {
    std::unique_lock lock(mutex_);
    if (draining_) return;
    draining_ = true;
    while (!closed_) {
      if (!values_.empty() && demand_.isPositive()) {
        O value = std::move(values_.front());
        values_.pop_front();
        demand_ -= 1;
        lock.unlock();
        const Demand more = downstream_->receive(value);
        if (more.isPositive()) {
          lock.lock();
          demand_ += more;
          lock.unlock();
          demandAdded(more);
        }
        lock.lock();
      } else if (values_.empty() && completion_) {
        closed_ = true;
        const Completion<F> completion = *completion_;
        lock.unlock();
        downstream_->receiveCompletion(completion);
        lock.lock();
      } else {
        break;
      }
    }
    draining_ = false;
  }

  std::mutex mutex_;
  const SubscriberRef<O, F> downstream_;
  PFRunLoop* const loop_;
  std::deque<O> values_;
  std::optional<Completion<F>> completion_;
  std::vector<std::shared_ptr<UpstreamSlot>> slots_;
  Demand demand_ = Demand::none();
  bool closed_ = false;
  bool draining_ = false;
  bool posted_ = false;
};

}  // namespace pub::detail
