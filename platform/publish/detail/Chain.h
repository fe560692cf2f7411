#pragma once
// One publisher after another: the first upstream's values, then, when it
// completes, the values of a second publisher chosen by that completion (or
// the end of the stream). The downstream's outstanding demand carries over to
// the second publisher. Backs prepend() (a fixed list, then the upstream) and
// replaceErrorWith() (the upstream, then one value on failure).

#include <functional>
#include <memory>
#include <mutex>

#include "platform/publish/AnyPublisher.h"
#include "platform/publish/detail/Sequence.h"

namespace pub::detail {

// Declared here too: when Sequence.h is the first header a unit includes, it
// brings in AnyPublisher.h and so this file before its own body.
template <class O, class F>
class SequencePublisher;

template <class O, class FA, class FB>
class ChainStage final : public Subscription, public std::enable_shared_from_this<ChainStage<O, FA, FB>> {
 public:
  // The publisher to continue with after the first completes; an empty
  // handle ends the stream with `end(completion)` instead.
  using Next = std::function<AnyPublisher<O, FB>(const Completion<FA>&)>;
  using End = std::function<Completion<FB>(const Completion<FA>&)>;

  ChainStage(SubscriberRef<O, FB> downstream, Next next, End end)
      : downstream_(std::move(downstream)), next_(std::move(next)), end_(std::move(end)) {}

  template <class Fx>
  class Side final : public Subscriber<O, Fx> {
   public:
    Side(std::shared_ptr<ChainStage> stage, bool second) : stage_(std::move(stage)), second_(second) {}
    void receiveSubscription(const SubscriptionRef& s) override { stage_->attach(s, second_); }
    Demand receive(const O& value) override { return stage_->pass(value); }
    void receiveCompletion(const Completion<Fx>& c) override {
      if constexpr (std::is_same_v<Fx, FA>) {
        if (!second_) return stage_->firstCompleted(c);
      }
      if constexpr (std::is_same_v<Fx, FB>) stage_->finish(c);
    }

   private:
    std::shared_ptr<ChainStage> stage_;
    bool second_;
  };

  void start(const AnyPublisher<O, FA>& first) { first.subscribe(std::make_shared<Side<FA>>(this->shared_from_this(), false)); }

  void request(Demand demand) override {
    auto self = this->shared_from_this();  // the downstream may let go of us meanwhile
    SubscriptionRef current;
    {
      std::lock_guard lock(mutex_);
      if (cancelled_) return;
      outstanding_ += demand;
      current = current_;
    }
    if (current && demand.isPositive()) current->request(demand);
  }
  void cancel() override {
    SubscriptionRef current;
    {
      std::lock_guard lock(mutex_);
      if (cancelled_) return;
      cancelled_ = true;
      current.swap(current_);
    }
    if (current) current->cancel();
  }

 private:
  void attach(const SubscriptionRef& subscription, bool second) {
    std::unique_lock lock(mutex_);
    if (cancelled_ || current_) {
      lock.unlock();
      subscription->cancel();
      return;
    }
    current_ = subscription;
    const Demand pending = outstanding_;
    const bool handOut = !handedOut_;
    handedOut_ = true;
    lock.unlock();
    if (handOut) downstream_->receiveSubscription(this->shared_from_this());
    if (second && pending.isPositive()) subscription->request(pending);
  }
  Demand pass(const O& value) {
    {
      std::lock_guard lock(mutex_);
      if (cancelled_ || finished_) return Demand::none();
      outstanding_ -= 1;
    }
    const Demand more = downstream_->receive(value);
    if (more.isPositive()) {
      std::lock_guard lock(mutex_);
      outstanding_ += more;
    }
    return more;
  }
  void firstCompleted(const Completion<FA>& completion) {
    {
      std::lock_guard lock(mutex_);
      current_.reset();
      if (cancelled_) return;
    }
    if (auto next = next_(completion)) {
      next.subscribe(std::make_shared<Side<FB>>(this->shared_from_this(), true));
    } else {
      finish(end_(completion));
    }
  }
  void finish(const Completion<FB>& completion) {
    {
      std::lock_guard lock(mutex_);
      if (cancelled_ || finished_) return;
      finished_ = true;
      current_.reset();
    }
    downstream_->receiveCompletion(completion);
  }

  std::mutex mutex_;
  const SubscriberRef<O, FB> downstream_;
  const Next next_;
  const End end_;
  SubscriptionRef current_;
  Demand outstanding_ = Demand::none();
  bool handedOut_ = false;
  bool cancelled_ = false;
  bool finished_ = false;
};

template <class O, class FA, class FB>
class ChainPublisher final : public Publisher<O, FB> {
 public:
  using Stage = ChainStage<O, FA, FB>;
  ChainPublisher(AnyPublisher<O, FA> first, typename Stage::Next next, typename Stage::End end)
      : first_(std::move(first)), next_(std::move(next)), end_(std::move(end)) {}
  void receiveSubscriber(const SubscriberRef<O, FB>& subscriber) override {
    std::make_shared<Stage>(subscriber, next_, end_)->start(first_);
  }

 private:
  AnyPublisher<O, FA> first_;
  typename Stage::Next next_;
  typename Stage::End end_;
};

}  // namespace pub::detail

namespace pub {

template <class O, class F>
AnyPublisher<O, F> AnyPublisher<O, F>::prepend(std::vector<O> values) const {
  AnyPublisher<O, F> head(std::make_shared<detail::SequencePublisher<O, F>>(std::move(values), std::nullopt));
  return AnyPublisher<O, F>(std::make_shared<detail::ChainPublisher<O, F, F>>(
      head,
      [upstream = *this](const Completion<F>& c) { return c.isFinished() ? upstream : AnyPublisher<O, F>(); },
      [](const Completion<F>& c) { return c; }));
}

template <class O, class F>
AnyPublisher<O, Never> AnyPublisher<O, F>::replaceErrorWith(O value) const {
  AnyPublisher<O, Never> replacement(
      std::make_shared<detail::SequencePublisher<O, Never>>(std::vector<O>{std::move(value)}, std::nullopt));
  return AnyPublisher<O, Never>(std::make_shared<detail::ChainPublisher<O, F, Never>>(
      *this,
      [replacement](const Completion<F>& c) { return c.isFailure() ? replacement : AnyPublisher<O, Never>(); },
      [](const Completion<F>&) { return Completion<Never>::finished(); }));
}

}  // namespace pub
