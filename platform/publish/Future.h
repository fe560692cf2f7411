#pragma once
// A publisher of one eventual outcome. The attempt runs at once, in the
// constructor, and is handed a promise; the first call of the promise fixes
// the outcome (later calls do nothing). Every subscriber gets that outcome:
// those present when it arrives on the promise's thread, later ones as they
// subscribe. A value waits for the subscriber's demand and is followed by
// finished; a failure goes out at once. A handle: copies share one future.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/publish/AnyPublisher.h"

namespace pub {

template <class Output, class Failure = Never>
class Future : public AnyPublisher<Output, Failure> {
  class Core;

 public:
  class Promise {
   public:
    void succeed(Output value) const { core_->resolve(std::move(value), std::nullopt); }
    void fail(Failure error) const
      requires(!std::is_same_v<Failure, Never>)
    {
      core_->resolve(std::nullopt, std::move(error));
    }

   private:
    friend class Future;
    explicit Promise(std::shared_ptr<Core> core) : core_(std::move(core)) {}
    std::shared_ptr<Core> core_;
  };

  explicit Future(const std::function<void(Promise)>& attempt) : Future(std::make_shared<Core>(), attempt) {}

 private:
  Future(std::shared_ptr<Core> core, const std::function<void(Promise)>& attempt)
      : AnyPublisher<Output, Failure>(core) {
    attempt(Promise(core));
  }

  struct Outcome {
    std::optional<Output> value;
    std::optional<Failure> error;
  };

  class Conduit final : public Subscription, public std::enable_shared_from_this<Conduit> {
   public:
    Conduit(std::shared_ptr<Core> core, SubscriberRef<Output, Failure> downstream)
        : core_(std::move(core)), downstream_(std::move(downstream)) {}

    void request(Demand demand) override {
      auto self = this->shared_from_this();  // the subscriber may let go of us while we call it
      {
        std::lock_guard lock(mutex_);
        demand_ += demand;
      }
      if (auto outcome = core_->outcome()) deliver(*outcome);
    }
    void cancel() override {
      SubscriberRef<Output, Failure> downstream;
      {
        std::lock_guard lock(mutex_);
        downstream.swap(downstream_);
      }
      if (downstream) core_->remove(this);
    }
    void deliver(const Outcome& outcome) {
      SubscriberRef<Output, Failure> downstream;
      {
        std::lock_guard lock(mutex_);
        if (!downstream_ || (outcome.value && !demand_.isPositive())) return;
        downstream.swap(downstream_);
      }
      core_->remove(this);
      if (outcome.value) {
        downstream->receive(*outcome.value);
        downstream->receiveCompletion(Completion<Failure>::finished());
      } else if constexpr (!std::is_same_v<Failure, Never>) {
        downstream->receiveCompletion(Completion<Failure>::failure(*outcome.error));
      }
    }

   private:
    std::mutex mutex_;
    const std::shared_ptr<Core> core_;
    SubscriberRef<Output, Failure> downstream_;
    Demand demand_ = Demand::none();
  };

  class Core final : public Publisher<Output, Failure>, public std::enable_shared_from_this<Core> {
   public:
    void receiveSubscriber(const SubscriberRef<Output, Failure>& subscriber) override {
      auto conduit = std::make_shared<Conduit>(this->shared_from_this(), subscriber);
      {
        std::lock_guard lock(mutex_);
        if (!outcome_) waiting_.push_back(conduit);
      }
      subscriber->receiveSubscription(conduit);
      if (auto outcome = this->outcome(); outcome && outcome->error) conduit->deliver(*outcome);
    }
    void resolve(std::optional<Output> value, std::optional<Failure> error) {
      std::vector<std::shared_ptr<Conduit>> waiting;
      Outcome outcome;
      {
        std::lock_guard lock(mutex_);
        if (outcome_) return;
        outcome_ = Outcome{std::move(value), std::move(error)};
        outcome = *outcome_;
        waiting.swap(waiting_);
      }
      for (auto& conduit : waiting) conduit->deliver(outcome);
    }
    std::optional<Outcome> outcome() const {
      std::lock_guard lock(mutex_);
      return outcome_;
    }
    void remove(const Conduit* conduit) {
      std::lock_guard lock(mutex_);
      std::erase_if(waiting_, [conduit](const auto& c) { return c.get() == conduit; });
    }

   private:
    mutable std::mutex mutex_;
    std::optional<Outcome> outcome_;
    std::vector<std::shared_ptr<Conduit>> waiting_;
  };
};

}  // namespace pub
