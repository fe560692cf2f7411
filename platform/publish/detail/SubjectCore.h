#pragma once
// The shared part of the subjects and the published property: a list of
// subscriptions that values are sent through, from any thread.
//
// Each subscription has its own lock over its demand and subscriber; the lock
// is never held while the subscriber is called, so a subscriber may request
// or cancel from inside receive(). Sending takes a snapshot of the list under
// the subject's lock and then delivers outside it. A value that finds a
// subscription without demand is dropped; with `replay`, the subscription
// instead owes the subject's current value, which it sends as soon as demand
// arrives (a new subscriber's first value, too).

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/publish/AnyPublisher.h"

namespace pub::detail {

template <class O, class F>
class SubjectCore final : public Publisher<O, F>, public std::enable_shared_from_this<SubjectCore<O, F>> {
 public:
  // Passthrough without `current`; replays the current value with it.
  explicit SubjectCore(std::optional<O> current) : current_(std::move(current)), replay_(current_.has_value()) {}

  enum class Order { storeThenSend, sendThenStore };

  void send(const O& value, Order order = Order::storeThenSend) {
    std::shared_ptr<const List> list;
    {
      std::lock_guard lock(mutex_);
      if (completion_) return;
      if (replay_ && order == Order::storeThenSend) current_ = value;
      list = list_;
    }
    for (const auto& conduit : *list) conduit->deliver(value);
    if (replay_ && order == Order::sendThenStore) {
      std::lock_guard lock(mutex_);
      current_ = value;
    }
  }
  void sendCompletion(const Completion<F>& completion) {
    std::shared_ptr<const List> list;
    {
      std::lock_guard lock(mutex_);
      if (completion_) return;
      completion_ = completion;
      list = std::exchange(list_, std::make_shared<const List>());
    }
    for (const auto& conduit : *list) conduit->complete(completion);
  }

  O currentValue() const {
    std::lock_guard lock(mutex_);
    return *current_;
  }
  // For the owner's thread, which is the only one that writes.
  const O& currentValueReference() const { return *current_; }

  void receiveSubscriber(const SubscriberRef<O, F>& subscriber) override {
    auto conduit = std::make_shared<Conduit>(this->shared_from_this(), subscriber, replay_);
    std::optional<Completion<F>> completion;
    {
      std::lock_guard lock(mutex_);
      completion = completion_;
      if (!completion) {
        auto list = std::make_shared<List>(*list_);
        list->push_back(conduit);
        list_ = std::move(list);
      }
    }
    subscriber->receiveSubscription(conduit);
    if (completion) conduit->complete(*completion);
  }

 private:
  class Conduit final : public Subscription, public std::enable_shared_from_this<Conduit> {
   public:
    Conduit(std::weak_ptr<SubjectCore> core, SubscriberRef<O, F> downstream, bool replay)
        : core_(std::move(core)), downstream_(std::move(downstream)), owesCurrent_(replay), replay_(replay) {}

    void deliver(const O& value) {
      // Unlimited demand only stays unlimited: no count to keep, no lock.
      if (unlimited_.load(std::memory_order_acquire)) {
        downstream_->receive(value);
        return;
      }
      {
        std::lock_guard lock(mutex_);
        if (!active_) return;
        if (!demand_.isPositive()) {
          owesCurrent_ = replay_;
          return;
        }
        demand_ -= 1;
        owesCurrent_ = false;
      }
      addDemand(downstream_->receive(value));
    }
    void complete(const Completion<F>& completion) {
      if (!end()) return;
      downstream_->receiveCompletion(completion);
    }
    void request(Demand demand) override {
      auto self = this->shared_from_this();  // the subscriber may let go of us while we call it
      addDemand(demand);
    }
    void cancel() override {
      if (!end()) return;
      if (auto core = core_.lock()) core->remove(this);
    }

   private:
    bool end() {
      std::lock_guard lock(mutex_);
      if (!active_) return false;
      active_ = false;
      unlimited_.store(false, std::memory_order_release);
      return true;
    }
    void addDemand(Demand demand) {
      if (!demand.isPositive()) return;
      std::shared_ptr<SubjectCore> core;
      {
        std::lock_guard lock(mutex_);
        if (!active_) return;
        demand_ += demand;
        if (!owesCurrent_) {
          if (demand_.isUnlimited()) unlimited_.store(true, std::memory_order_release);
          return;
        }
        core = core_.lock();
        if (!core) return;
        owesCurrent_ = false;
        demand_ -= 1;
      }
      const Demand more = downstream_->receive(core->currentValue());
      if (more.isPositive()) return addDemand(more);
      std::lock_guard lock(mutex_);
      if (active_ && !owesCurrent_ && demand_.isUnlimited()) unlimited_.store(true, std::memory_order_release);
    }

    std::mutex mutex_;
    const std::weak_ptr<SubjectCore> core_;
    // Kept until the conduit goes: the subscriber lets go of the conduit when
    // it completes or cancels, which frees both.
    const SubscriberRef<O, F> downstream_;
    Demand demand_ = Demand::none();
    bool active_ = true;
    bool owesCurrent_;
    const bool replay_;
    std::atomic<bool> unlimited_{false};
  };
  using List = std::vector<std::shared_ptr<Conduit>>;

  void remove(const Conduit* conduit) {
    std::lock_guard lock(mutex_);
    auto list = std::make_shared<List>();
    list->reserve(list_->size());
    for (const auto& c : *list_)
      if (c.get() != conduit) list->push_back(c);
    list_ = std::move(list);
  }

  mutable std::mutex mutex_;
  std::optional<O> current_;
  const bool replay_;
  std::optional<Completion<F>> completion_;
  std::shared_ptr<const List> list_ = std::make_shared<const List>();
};

}  // namespace pub::detail
