#pragma once
// Turns a publisher of snapshots (collections of identifiable elements) into
// a publisher of the changes between successive snapshots: elements whose
// identifier is new, elements that changed, identifiers that disappeared.
// One snapshot gives exactly one delta (possibly empty), so demand counts the
// same on both sides and is passed through unchanged.
//
// Elements need `id()` (a hashable identifier) and `==`. The previous
// snapshot is kept as a dictionary from identifier to element; a change of
// position alone is no update. `additions` and `updates` follow the
// snapshot's order; `subtractions` has no defined order.

#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/publish/AnyPublisher.h"

namespace mxk_detail {

template <class Element>
using IdentifierOf = std::decay_t<decltype(std::declval<const Element&>().id())>;

template <class Element>
struct Delta {
  std::vector<Element> additions;
  std::vector<Element> updates;
  std::vector<IdentifierOf<Element>> subtractions;
  bool operator==(const Delta&) const = default;
};

}  // namespace mxk_detail

namespace Publishers {

template <class Upstream>
class MXKDeltaPublisher
    : public pub::AnyPublisher<mxk_detail::Delta<typename Upstream::OutputType::value_type>,
                               typename Upstream::FailureType> {
 public:
  using Snapshot = typename Upstream::OutputType;
  using Element = typename Snapshot::value_type;
  using Identifier = mxk_detail::IdentifierOf<Element>;
  using Failure = typename Upstream::FailureType;
  using Delta = mxk_detail::Delta<Element>;

  explicit MXKDeltaPublisher(const Upstream& upstream)
      : pub::AnyPublisher<Delta, Failure>(std::make_shared<Impl>(upstream)) {}

  class DeltaSubscription final : public pub::Subscription,
                                  public pub::Subscriber<Snapshot, Failure>,
                                  public std::enable_shared_from_this<DeltaSubscription> {
   public:
    explicit DeltaSubscription(pub::SubscriberRef<Delta, Failure> downstream) : downstream_(std::move(downstream)) {}

    // Subscribes to the upstream first, so an upstream that hands out its
    // subscription at once has done so before the downstream can request.
    static void attach(const pub::AnyPublisher<Snapshot, Failure>& upstream,
                       const pub::SubscriberRef<Delta, Failure>& downstream) {
      auto subscription = std::make_shared<DeltaSubscription>(downstream);
      upstream.subscribe(subscription);
      downstream->receiveSubscription(subscription);
    }

    // Upstream side.
    void receiveSubscription(const pub::SubscriptionRef& subscription) override {
      pub::Demand pending = pub::Demand::none();
      bool accepted;
      {
        std::lock_guard lock(mutex_);
        accepted = !isCanceled_ && !upstreamFinished_ && !upstreamSubscription_;
        if (accepted) upstreamSubscription_ = subscription;
        pending = std::exchange(pendingDemand_, pub::Demand::none());
      }
      if (!accepted) subscription->cancel();
      else if (pending.isPositive()) subscription->request(pending);
    }
    pub::Demand receive(const Snapshot& snapshot) override {
      pub::SubscriberRef<Delta, Failure> downstream;
      Delta delta;
      {
        std::lock_guard lock(mutex_);
        if (isCanceled_ || !downstream_) return pub::Demand::none();
        delta = processUpstream(snapshot);
        downstream = downstream_;
      }
      return downstream->receive(delta);
    }
    // Lets go of the finished upstream's subscription (as every subscriber
    // does, which breaks the cycle between the two); the state stays until
    // cancel().
    void receiveCompletion(const pub::Completion<Failure>& completion) override {
      pub::SubscriberRef<Delta, Failure> downstream;
      pub::SubscriptionRef finished;
      {
        std::lock_guard lock(mutex_);
        if (isCanceled_) return;
        upstreamFinished_ = true;
        finished = std::move(upstreamSubscription_);
        downstream = downstream_;
      }
      if (downstream) downstream->receiveCompletion(completion);
    }

    // Downstream side. A request made before the upstream handed out its
    // subscription is kept and passed on when it arrives.
    void request(pub::Demand demand) override {
      pub::SubscriptionRef upstream;
      {
        std::lock_guard lock(mutex_);
        if (isCanceled_ || upstreamFinished_) return;
        if (!upstreamSubscription_) {
          pendingDemand_ += demand;
          return;
        }
        upstream = upstreamSubscription_;
      }
      upstream->request(demand);
    }
    void cancel() override {
      pub::SubscriptionRef upstream;
      pub::SubscriberRef<Delta, Failure> downstream;
      std::unordered_map<Identifier, Element> state;
      {
        std::lock_guard lock(mutex_);
        if (isCanceled_) return;
        isCanceled_ = true;
        upstream = std::move(upstreamSubscription_);
        downstream = std::move(downstream_);
        state.swap(state_);
      }
      if (upstream) upstream->cancel();
    }

   private:
    // With the mutex held.
    Delta processUpstream(const Snapshot& snapshot) {
      std::unordered_map<Identifier, Element> remaining = std::move(state_);
      std::unordered_map<Identifier, Element> next;
      Delta delta;
      for (const Element& element : snapshot) {
        Identifier identifier = element.id();
        auto found = remaining.find(identifier);
        if (found == remaining.end()) {
          delta.additions.push_back(element);
        } else {
          if (!(found->second == element)) delta.updates.push_back(element);
          remaining.erase(found);
        }
        next.insert_or_assign(std::move(identifier), element);
      }
      delta.subtractions.reserve(remaining.size());
      for (auto& [identifier, element] : remaining) delta.subtractions.push_back(identifier);
      state_ = std::move(next);
      return delta;
    }

    std::mutex mutex_;
    pub::SubscriberRef<Delta, Failure> downstream_;
    pub::SubscriptionRef upstreamSubscription_;
    pub::Demand pendingDemand_ = pub::Demand::none();
    bool isCanceled_ = false;
    bool upstreamFinished_ = false;
    std::unordered_map<Identifier, Element> state_;
  };

 private:
  struct Impl final : pub::Publisher<Delta, Failure> {
    explicit Impl(pub::AnyPublisher<Snapshot, Failure> u) : upstream(std::move(u)) {}
    void receiveSubscriber(const pub::SubscriberRef<Delta, Failure>& subscriber) override {
      DeltaSubscription::attach(upstream, subscriber);
    }
    const pub::AnyPublisher<Snapshot, Failure> upstream;
  };
};

}  // namespace Publishers
