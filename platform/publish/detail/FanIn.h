/*
 * Combines several sources of values into one stream. An operator wraps its upstream handles in a
 * local publisher, which builds a stage for a subscriber and calls start() on it. start()
 * subscribes to the sources with callbacks that enqueue a value or a completion and then drain the
 * queue. A failure from a source still in use is queued at once, a finish only when no source is
 * left running. Callbacks may come on different threads, or inside subscribe() itself, so the
 * running state is atomic or guarded by stateMutex_ and is updated before the subscription it
 * counts.
 */
#pragma once
// Operators that subscribe to several publishers and feed one downstream:
// merge, combineLatest, flatMap, switchToLatest. They ask their upstreams for
// everything and hold what the downstream has not asked for yet in the
// queue of their QueueStage.

#include <atomic>
#include <optional>
#include <tuple>

#include "platform/publish/AnyPublisher.h"
#include "platform/publish/detail/QueueStage.h"

namespace pub::detail {

// Passes on values in the order they are queued, whichever upstream sent them, and finishes when
// the last upstream has finished.
template <class O, class F>
class MergeStage final : public QueueStage<O, F> {
 public:
  using QueueStage<O, F>::QueueStage;
  void start(const std::vector<AnyPublisher<O, F>>& upstreams) {
    // The full count is set before the first subscribe(). With two upstreams of which the first
    // finishes inside subscribe(), the count goes from 2 to 1 and the stream stays open for the
    // second; counting up in the loop would reach 0 too early.
    remaining_ = upstreams.size();
    this->handOut();
    if (upstreams.empty()) {
      this->enqueueCompletion(Completion<F>::finished());
      this->drain();
    }
    // The callbacks hold this pointer, which keeps the stage alive after the publisher's temporary
    // one is gone. It also means the stage must already be owned by a shared_ptr when start()
    // runs.
    auto self = std::static_pointer_cast<MergeStage>(this->shared_from_this());
    for (const auto& upstream : upstreams) {
      upstream.subscribe(std::make_shared<typename QueueStage<O, F>::template Side<O, F>>(
          this->addSlot(), Demand::unlimited(),
          [self](const O& value) {
            self->enqueue(value);
            self->drain();
          },
          [self](const Completion<F>& completion) {
            // A failure short-circuits the test, so it ends the stream without touching the count.
            if (completion.isFailure() || --self->remaining_ == 0) self->enqueueCompletion(completion);
            self->drain();
          }));
    }
  }

 private:
  std::atomic<std::size_t> remaining_{0};
};

// Pairs the latest value of each source. With A sending 1, then B sending x, then A sending 2, the
// results are (1, x) and (2, x). An equal value still produces a new pair, and the last value of a
// finished source stays in use for the other one.
template <class A, class B, class F>
class CombineLatestStage final : public QueueStage<std::tuple<A, B>, F> {
  using Base = QueueStage<std::tuple<A, B>, F>;

 public:
  using Base::Base;
  void start(const AnyPublisher<A, F>& first, const AnyPublisher<B, F>& second) {
    this->handOut();
    auto self = std::static_pointer_cast<CombineLatestStage>(this->shared_from_this());
    auto onCompletion = [self](const Completion<F>& completion) {
      if (completion.isFailure() || --self->running_ == 0) self->enqueueCompletion(completion);
      self->drain();
    };
    first.subscribe(std::make_shared<typename Base::template Side<A, F>>(
        this->addSlot(), Demand::unlimited(), [self](const A& value) { self->update(&value, nullptr); },
        onCompletion));
    second.subscribe(std::make_shared<typename Base::template Side<B, F>>(
        this->addSlot(), Demand::unlimited(), [self](const B& value) { self->update(nullptr, &value); },
        onCompletion));
  }

 private:
  // One pointer is null and marks the side that did not change; this also keeps the sides apart
  // when A and B are the same type.
  void update(const A* a, const B* b) {
    {
      // Queued under the state lock, so the queue keeps the order of updates.
      std::lock_guard lock(stateMutex_);
      if (a) a_ = *a;
      if (b) b_ = *b;
      if (!a_ || !b_) return;
      this->enqueue(std::tuple<A, B>(*a_, *b_));
    }
    // Drained after the lock is released: a downstream that reacts by sending to one of the two
    // sources re-enters update(), and stateMutex_ is not recursive.
    this->drain();
  }

  std::mutex stateMutex_;
  std::optional<A> a_;
  std::optional<B> b_;
  std::atomic<int> running_{2};
};

// Runs all inner publishers side by side, with no limit on their number, and mixes their values in
// the order they are queued.
template <class I, class O, class F>
class FlatMapStage final : public QueueStage<O, F> {
  using Base = QueueStage<O, F>;

 public:
  using Transform = std::function<AnyPublisher<O, F>(const I&)>;
  FlatMapStage(SubscriberRef<O, F> downstream, Transform transform)
      : Base(std::move(downstream), nullptr), transform_(std::move(transform)) {}

  void start(const AnyPublisher<I, F>& upstream) {
    this->handOut();
    auto self = std::static_pointer_cast<FlatMapStage>(this->shared_from_this());
    upstream.subscribe(std::make_shared<typename Base::template Side<I, F>>(
        this->addSlot(), Demand::unlimited(), [self](const I& value) { self->subscribeInner(self->transform_(value)); },
        [self](const Completion<F>& completion) { self->ended(completion); }));
  }

 private:
  void subscribeInner(const AnyPublisher<O, F>& inner) {
    if (this->isClosed()) return;
    // Counted before subscribing, because the inner may finish inside subscribe(). For one value
    // the count goes from 1 to 2, then back to 1 and to 0 as the upstream and the inner finish, in
    // either order.
    ++running_;
    auto self = std::static_pointer_cast<FlatMapStage>(this->shared_from_this());
    auto slot = this->addSlot();
    inner.subscribe(std::make_shared<typename Base::template Side<O, F>>(
        slot, Demand::unlimited(),
        [self](const O& value) {
          self->enqueue(value);
          self->drain();
        },
        [self, slot](const Completion<F>& completion) {
          // Paired with addSlot() above, so that a long-lived stage does not gather a slot for
          // every inner that has ended.
          self->removeSlot(slot);
          self->ended(completion);
        }));
  }
  // The upstream counts as one running publisher until it finishes.
  void ended(const Completion<F>& completion) {
    if (completion.isFailure() || --running_ == 0) this->enqueueCompletion(completion);
    this->drain();
  }

  Transform transform_;
  std::atomic<std::int64_t> running_{1};
};

// Follows only the newest inner publisher. A generation number tells its events from those of
// inners it has replaced, since cancelling one does not stop a call already under way on another
// thread.
template <class O, class F>
class SwitchStage final : public QueueStage<O, F> {
  using Base = QueueStage<O, F>;

 public:
  using Base::Base;
  void start(const AnyPublisher<AnyPublisher<O, F>, F>& upstream) {
    this->handOut();
    auto self = std::static_pointer_cast<SwitchStage>(this->shared_from_this());
    upstream.subscribe(std::make_shared<typename Base::template Side<AnyPublisher<O, F>, F>>(
        this->addSlot(), Demand::unlimited(), [self](const AnyPublisher<O, F>& inner) { self->switchTo(inner); },
        [self](const Completion<F>& completion) {
          bool finished = false;
          {
            std::lock_guard lock(self->stateMutex_);
            self->outerFinished_ = true;
            // Both completion callbacks set their own flag and read the other's under one lock.
            // When both sides finish, whichever comes second sees that the other is done and
            // queues the finish.
            finished = !self->innerRunning_;
          }
          if (completion.isFailure() || finished) self->enqueueCompletion(completion);
          self->drain();
        }));
  }

 private:
  void switchTo(const AnyPublisher<O, F>& inner) {
    auto slot = this->addSlot();
    std::shared_ptr<UpstreamSlot> previous;
    std::uint64_t generation;
    {
      std::lock_guard lock(stateMutex_);
      generation = ++generation_;
      // The new slot becomes current before its inner is subscribed, so an inner that completes
      // inside subscribe() clears its own slot and not an older one.
      previous = std::exchange(current_, slot);
      innerRunning_ = true;
    }
    if (previous) {
      // Cancelled outside the lock, as this runs the upstream's code, which could call back into
      // this stage.
      previous->cancel();
      this->removeSlot(previous);
    }
    auto self = std::static_pointer_cast<SwitchStage>(this->shared_from_this());
    inner.subscribe(std::make_shared<typename Base::template Side<O, F>>(
        slot, Demand::unlimited(),
        [self, generation](const O& value) {
          {
            std::lock_guard lock(self->stateMutex_);
            // Checked and queued under the same lock that switchTo() takes to raise the number. If
            // an inner of generation 1 sends after generation 2 has begun, its value is dropped
            // and cannot slip in behind the switch.
            if (generation != self->generation_) return;
            self->enqueue(value);
          }
          self->drain();
        },
        [self, generation, slot](const Completion<F>& completion) {
          self->removeSlot(slot);
          bool finished = false;
          {
            std::lock_guard lock(self->stateMutex_);
            // An inner that was replaced can neither end the stream, even by failing, nor clear
            // the state of its successor.
            if (generation != self->generation_) return;
            self->innerRunning_ = false;
            self->current_.reset();
            finished = self->outerFinished_;
          }
          if (completion.isFailure() || finished) self->enqueueCompletion(completion);
          self->drain();
        }));
  }

  std::mutex stateMutex_;
  std::shared_ptr<UpstreamSlot> current_;
  std::uint64_t generation_ = 0;
  bool innerRunning_ = false;
  bool outerFinished_ = false;
};

}  // namespace pub::detail

namespace pub {

template <class O, class F>
AnyPublisher<O, F> AnyPublisher<O, F>::merge(const AnyPublisher& other) const {
  class MergePublisher final : public Publisher<O, F> {
   public:
    explicit MergePublisher(std::vector<AnyPublisher<O, F>> upstreams) : upstreams_(std::move(upstreams)) {}
    void receiveSubscriber(const SubscriberRef<O, F>& subscriber) override {
      // A new stage per subscriber keeps queues and counts separate; the upstreams are subscribed
      // again each time.
      std::make_shared<detail::MergeStage<O, F>>(subscriber, nullptr)->start(upstreams_);
    }

   private:
    std::vector<AnyPublisher<O, F>> upstreams_;
  };
  return AnyPublisher(std::make_shared<MergePublisher>(std::vector<AnyPublisher<O, F>>{*this, other}));
}

template <class O, class F>
template <class P>
auto AnyPublisher<O, F>::combineLatest(const P& other) const
    -> AnyPublisher<std::tuple<O, typename P::OutputType>, F> {
  using B = typename P::OutputType;
  static_assert(std::is_same_v<typename P::FailureType, F>, "combineLatest needs one failure type");
  class CombinePublisher final : public Publisher<std::tuple<O, B>, F> {
   public:
    CombinePublisher(AnyPublisher<O, F> a, AnyPublisher<B, F> b) : a_(std::move(a)), b_(std::move(b)) {}
    void receiveSubscriber(const SubscriberRef<std::tuple<O, B>, F>& subscriber) override {
      std::make_shared<detail::CombineLatestStage<O, B, F>>(subscriber, nullptr)->start(a_, b_);
    }

   private:
    AnyPublisher<O, F> a_;
    AnyPublisher<B, F> b_;
  };
  return AnyPublisher<std::tuple<O, B>, F>(std::make_shared<CombinePublisher>(*this, other.eraseToAnyPublisher()));
}

template <class O, class F>
template <class P, class Q>
auto AnyPublisher<O, F>::combineLatest(const P& second, const Q& third) const
    -> AnyPublisher<std::tuple<O, typename P::OutputType, typename Q::OutputType>, F> {
  using B = typename P::OutputType;
  using C = typename Q::OutputType;
  // Pairs the first two, pairs that result with the third, then flattens: ((1, 2), 3) becomes (1,
  // 2, 3). Nothing is sent until all three have a value.
  return combineLatest(second).combineLatest(third).map([](const std::tuple<std::tuple<O, B>, C>& nested) {
    return std::tuple<O, B, C>(std::get<0>(std::get<0>(nested)), std::get<1>(std::get<0>(nested)),
                               std::get<1>(nested));
  });
}

template <class O, class F>
template <class Fn>
auto AnyPublisher<O, F>::flatMap(Fn transform) const
    -> detail::ErasedOf<std::decay_t<std::invoke_result_t<Fn&, const O&>>> {
  using Inner = detail::ErasedOf<std::decay_t<std::invoke_result_t<Fn&, const O&>>>;
  using T = typename Inner::OutputType;
  static_assert(std::is_same_v<typename Inner::FailureType, F>, "flatMap needs one failure type");
  using Stage = detail::FlatMapStage<O, T, F>;
  class FlatMapPublisher final : public Publisher<T, F> {
   public:
    FlatMapPublisher(AnyPublisher<O, F> upstream, typename Stage::Transform transform)
        : upstream_(std::move(upstream)), transform_(std::move(transform)) {}
    void receiveSubscriber(const SubscriberRef<T, F>& subscriber) override {
      // The stage gets its own copy of the transform, so state held by value inside the callable
      // starts afresh for each subscriber.
      std::make_shared<Stage>(subscriber, transform_)->start(upstream_);
    }

   private:
    AnyPublisher<O, F> upstream_;
    typename Stage::Transform transform_;
  };
  // The lambda is mutable so that a callable with a non-const call operator is accepted.
  return Inner(std::make_shared<FlatMapPublisher>(
      *this, [transform = std::move(transform)](const O& value) mutable { return Inner(transform(value)); }));
}

template <class O, class F>
auto AnyPublisher<O, F>::switchToLatest() const
  requires detail::AnyPublisherTraits<O>::value
{
  using T = typename detail::AnyPublisherTraits<O>::Output;
  // Outer and inner failures both end the same downstream, so they must share one type.
  static_assert(std::is_same_v<typename detail::AnyPublisherTraits<O>::Failure, F>,
                "switchToLatest needs one failure type");
  class SwitchPublisher final : public Publisher<T, F> {
   public:
    explicit SwitchPublisher(AnyPublisher<O, F> upstream) : upstream_(std::move(upstream)) {}
    void receiveSubscriber(const SubscriberRef<T, F>& subscriber) override {
      std::make_shared<detail::SwitchStage<T, F>>(subscriber, nullptr)->start(upstream_);
    }

   private:
    AnyPublisher<O, F> upstream_;
  };
  return AnyPublisher<T, F>(std::make_shared<SwitchPublisher>(*this));
}

}  // namespace pub
