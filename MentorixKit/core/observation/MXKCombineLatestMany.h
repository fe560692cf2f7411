#pragma once
// Combines any number of publishers of one type: once every one has produced
// a value, publishes the list of their latest values (in the publishers'
// order), and again each time any of them produces a new one.
//
// Demand is not counted here: each request of the subscriber goes to every
// upstream, and after each combined value the subscriber's extra demand goes
// to the upstream that produced it (as its return value) and to every other
// subscribed upstream (as a request). The subscriber gets its subscription
// once the last upstream has handed out its own. The first failure ends the
// combination and cancels the other upstreams; it finishes when every
// upstream has finished. With no publishers: the subscription, one empty
// list, finished.
//
// One mutex per subscription guards every field; calls to the subscriber and
// to the upstreams are made outside it, from copies taken under it.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/PFAssert.h"
#include "platform/publish/AnyPublisher.h"

namespace Publishers {

template <class Upstream>
class MXKCombineLatestMany
    : public pub::AnyPublisher<std::vector<typename Upstream::OutputType>, typename Upstream::FailureType> {
 public:
  using Value = typename Upstream::OutputType;
  using Failure = typename Upstream::FailureType;
  using Output = std::vector<Value>;

  explicit MXKCombineLatestMany(std::vector<Upstream> publishers)
      : pub::AnyPublisher<Output, Failure>(std::make_shared<Impl>(std::move(publishers))) {}

  const std::vector<Upstream>& publishers() const { return static_cast<const Impl&>(*this->impl()).publishers; }

  struct SubscriptionStatus {
    enum class Kind { subscribed, awaitingSubscription, terminal } kind = Kind::awaitingSubscription;
    pub::SubscriptionRef subscription;  // when subscribed
  };

  class Inner final : public pub::Subscription, public std::enable_shared_from_this<Inner> {
   public:
    Inner(pub::SubscriberRef<Output, Failure> downstream, std::size_t upstreamCount)
        : downstream_(std::move(downstream)), buffers_(upstreamCount), upstreamState_(upstreamCount) {}

    std::string description() const { return "CombineLatest"; }
    std::size_t upstreamCount() const { return buffers_.size(); }

    void receiveSubscription(const pub::SubscriptionRef& subscription, std::size_t index) {
      checkIndex(index);
      bool complete;
      {
        std::unique_lock lock(mutex_);
        if (cancelled_ || errored_ || finished_ ||
            upstreamState_[index].kind != SubscriptionStatus::Kind::awaitingSubscription) {
          lock.unlock();
          subscription->cancel();
          return;
        }
        upstreamState_[index] = {SubscriptionStatus::Kind::subscribed, subscription};
        complete = true;
        for (const auto& slot : upstreamState_)
          if (slot.kind == SubscriptionStatus::Kind::awaitingSubscription) complete = false;
      }
      if (complete) downstream_->receiveSubscription(this->shared_from_this());
    }

    pub::Demand receive(const Value& value, std::size_t index) {
      checkIndex(index);
      Output output;
      {
        std::lock_guard lock(mutex_);
        if (cancelled_ || errored_ || finished_) return pub::Demand::none();
        buffers_[index] = value;
        output.reserve(buffers_.size());
        for (const auto& buffer : buffers_) {
          if (!buffer) return pub::Demand::none();
          output.push_back(*buffer);
        }
      }
      const pub::Demand demand = downstream_->receive(output);
      if (!demand.isPositive()) return pub::Demand::none();
      std::vector<SubscriptionStatus> state;
      {
        std::lock_guard lock(mutex_);
        state = upstreamState_;
      }
      for (std::size_t i = 0; i < state.size(); ++i)
        if (i != index && state[i].kind == SubscriptionStatus::Kind::subscribed) state[i].subscription->request(demand);
      return demand;
    }

    void receiveCompletion(const pub::Completion<Failure>& completion, std::size_t index) {
      checkIndex(index);
      std::unique_lock lock(mutex_);
      if (cancelled_ || errored_ || finished_) return;
      if (completion.isFailure()) {
        errored_ = true;
        lockedSendCompletion(completion, index, lock);
        return;
      }
      upstreamState_[index] = {SubscriptionStatus::Kind::terminal, nullptr};
      for (const auto& slot : upstreamState_)
        if (slot.kind != SubscriptionStatus::Kind::terminal) return;
      finished_ = true;
      lockedSendCompletion(completion, index, lock);
    }

    // Requesting none is a programming error.
    void request(pub::Demand demand) override {
      PF_ASSERT(demand.isPositive(), "Invalid parameter not satisfying: %@", "demand > 0");
      std::vector<SubscriptionStatus> state;
      {
        std::lock_guard lock(mutex_);
        if (cancelled_ || errored_ || finished_) return;
        state = upstreamState_;
      }
      for (const auto& slot : state)
        if (slot.kind == SubscriptionStatus::Kind::subscribed) slot.subscription->request(demand);
    }

    // The subscriber stays referenced; the upstreams are cancelled once.
    void cancel() override {
      std::vector<SubscriptionStatus> state(upstreamState_.size(), {SubscriptionStatus::Kind::terminal, nullptr});
      {
        std::lock_guard lock(mutex_);
        if (cancelled_) return;
        cancelled_ = true;
        state.swap(upstreamState_);
        for (auto& buffer : buffers_) buffer.reset();
      }
      for (const auto& slot : state)
        if (slot.kind == SubscriptionStatus::Kind::subscribed) slot.subscription->cancel();
    }

    // For no publishers: the subscription, the empty list, finished.
    void sendEmpty() {
      {
        std::lock_guard lock(mutex_);
        finished_ = true;
      }
      downstream_->receiveSubscription(this->shared_from_this());
      (void)downstream_->receive(Output{});
      downstream_->receiveCompletion(pub::Completion<Failure>::finished());
    }

   private:
    void checkIndex(std::size_t index) const {
      PF_ASSERT(index < buffers_.size(), "Upstream index %zu beyond the %zu upstreams", index, buffers_.size());
    }

    // Entered with the lock held; returns with it released.
    void lockedSendCompletion(const pub::Completion<Failure>& completion, std::size_t index,
                              std::unique_lock<std::mutex>& lock) {
      for (auto& buffer : buffers_) buffer.reset();
      std::vector<SubscriptionStatus> state(upstreamState_.size());
      state.swap(upstreamState_);
      lock.unlock();
      for (std::size_t i = 0; i < state.size(); ++i)
        if (i != index && state[i].kind == SubscriptionStatus::Kind::subscribed) state[i].subscription->cancel();
      downstream_->receiveCompletion(completion);
    }

    std::mutex mutex_;
    const pub::SubscriberRef<Output, Failure> downstream_;
    std::vector<std::optional<Value>> buffers_;
    std::vector<SubscriptionStatus> upstreamState_;
    bool cancelled_ = false;
    bool errored_ = false;
    bool finished_ = false;
  };

  // The subscriber handed to one upstream: forwards its events with its index.
  class Side final : public pub::Subscriber<Value, Failure> {
   public:
    Side(std::size_t index, std::shared_ptr<Inner> combineLatestMany)
        : index_(index), combineLatestMany_(std::move(combineLatestMany)) {}
    std::string description() const { return "CombineLatest"; }
    void receiveSubscription(const pub::SubscriptionRef& s) override { combineLatestMany_->receiveSubscription(s, index_); }
    pub::Demand receive(const Value& value) override { return combineLatestMany_->receive(value, index_); }
    void receiveCompletion(const pub::Completion<Failure>& c) override { combineLatestMany_->receiveCompletion(c, index_); }

   private:
    const std::size_t index_;
    const std::shared_ptr<Inner> combineLatestMany_;
  };

 private:
  struct Impl final : pub::Publisher<Output, Failure> {
    explicit Impl(std::vector<Upstream> p) : publishers(std::move(p)) {}
    void receiveSubscriber(const pub::SubscriberRef<Output, Failure>& subscriber) override {
      auto inner = std::make_shared<Inner>(subscriber, publishers.size());
      if (publishers.empty()) {
        inner->sendEmpty();
        return;
      }
      for (std::size_t i = 0; i < publishers.size(); ++i) publishers[i].subscribe(std::make_shared<Side>(i, inner));
    }
    const std::vector<Upstream> publishers;
  };
};

}  // namespace Publishers
