/*
 * Turns a per-value function into a publisher. Each operator wraps its work in a lambda and hands
 * it to makeTransform; on subscribing, the publisher copies that lambda into a new stage and
 * subscribes the stage to the upstream. The stage offers itself downstream as the subscription, so
 * requests and cancels climb through UpstreamSlot while values run down through `step_` and
 * send(). What a step returns is the further demand for the upstream. Whichever of completion,
 * finish or cancel sets `done_` first decides the end, and values arriving later are ignored.
 */
#pragma once
// One operator stage that turns each upstream value into at most one
// downstream event: map, compactMap, filter, removeDuplicates, dropFirst,
// first, scan, handleEvents. The stage is at once the upstream's subscriber
// and the downstream's subscription; demand passes through unchanged, and a
// value the stage drops asks the upstream for one more in its place.
//
// The value path takes no lock: the downstream is fixed for the stage's life
// and `done_` is atomic. Stages with state (removeDuplicates, dropFirst,
// scan) guard it with their own mutex, since a subject may be sent to from
// several threads at once.

#include <atomic>
#include <functional>
#include <memory>

#include "platform/publish/AnyPublisher.h"
#include "platform/publish/detail/UpstreamSlot.h"

namespace pub::detail {

template <class I, class FI, class O, class FO>
class TransformStage final : public Subscriber<I, FI>,
                             public Subscription,
                             public std::enable_shared_from_this<TransformStage<I, FI, O, FO>> {
 public:
  using Step = std::function<Demand(TransformStage&, const I&)>;
  using End = std::function<void(TransformStage&, const Completion<FI>&)>;
  // Optional side calls, used by handleEvents; an empty function is skipped. They sit behind a
  // shared pointer, so unlike the step, one set serves all subscriptions of a publisher.
  struct Hooks {
    std::function<void(const SubscriptionRef&)> receiveSubscription;
    std::function<void()> receiveCancel;
    std::function<void(Demand)> receiveRequest;
  };

  TransformStage(SubscriberRef<O, FO> downstream, Step step, End end, std::shared_ptr<const Hooks> hooks)
      : downstream_(std::move(downstream)), step_(std::move(step)), end_(std::move(end)), hooks_(std::move(hooks)) {}

  // For steps: pass a value on, or end the stream.
  Demand send(const O& value) {
    // Checked again although receive() has checked already: the stream may have ended while the
    // step was running, for instance by a cancel from another thread.
    if (done_.load(std::memory_order_acquire)) return Demand::none();
    return downstream_->receive(value);
  }
  void complete(const Completion<FO>& completion) {
    // The exchange lets one caller through, so a completion goes downstream at most once, and not
    // at all when cancel() came first.
    if (done_.exchange(true)) return;
    // An upstream that has completed needs no cancel. Releasing also closes the slot, so a late
    // request goes nowhere.
    upstream_.release();
    downstream_->receiveCompletion(completion);
  }
  // Ends the stream from a step: cancels the upstream, then finishes.
  void finish() {
    // Must come before complete(), which releases the slot: in the other order the subscription
    // would be gone and the upstream would never hear the cancel.
    upstream_.cancel();
    complete(Completion<FO>::finished());
  }

  void receiveSubscription(const SubscriptionRef& subscription) override {
    // Runs before the slot decides, so the hook also sees a subscription that is then refused.
    if (hooks_ && hooks_->receiveSubscription) hooks_->receiveSubscription(subscription);
    // A refused subscription has been cancelled by the slot, and the downstream hears nothing of
    // it. Storing comes first because the downstream may request at once from within this call.
    if (upstream_.set(subscription)) downstream_->receiveSubscription(this->shared_from_this());
  }
  Demand receive(const I& value) override {
    if (done_.load(std::memory_order_acquire)) return Demand::none();
    return step_(*this, value);
  }
  void receiveCompletion(const Completion<FI>& completion) override {
    if (done_.load(std::memory_order_acquire)) return;
    // When `end_` is set, finishing is left to it: it has to call complete() for the downstream to
    // hear of the end. Without it, a completion can be passed on as it is only if both failure
    // types are the same.
    if (end_) {
      end_(*this, completion);
    } else if constexpr (std::is_same_v<FI, FO>) {
      complete(completion);
    }
  }
  void request(Demand demand) override {
    auto self = this->shared_from_this();  // the downstream may let go of us meanwhile
    // Reports explicit requests only; demand returned from receive() goes up without passing here.
    if (hooks_ && hooks_->receiveRequest) hooks_->receiveRequest(demand);
    upstream_.request(demand);
  }
  void cancel() override {
    // A second cancel, or one after completion, does nothing, so the hook and the upstream cancel
    // run at most once.
    if (done_.exchange(true)) return;
    // The upstream may drop its reference to this stage while being cancelled, and `upstream_` is
    // still in use then.
    auto self = this->shared_from_this();
    if (hooks_ && hooks_->receiveCancel) hooks_->receiveCancel();
    upstream_.cancel();
  }

 private:
  const SubscriberRef<O, FO> downstream_;
  Step step_;
  End end_;
  std::shared_ptr<const Hooks> hooks_;
  UpstreamSlot upstream_;
  std::atomic<bool> done_{false};
};

// Each subscriber gets its own stage with a fresh copy of the step, so state
// captured by value in the step is per subscription.
template <class I, class FI, class O, class FO>
class TransformPublisher final : public Publisher<O, FO> {
 public:
  using Stage = TransformStage<I, FI, O, FO>;
  TransformPublisher(AnyPublisher<I, FI> upstream, typename Stage::Step step, typename Stage::End end,
                     std::shared_ptr<const typename Stage::Hooks> hooks)
      : upstream_(std::move(upstream)), step_(std::move(step)), end_(std::move(end)), hooks_(std::move(hooks)) {}
  void receiveSubscriber(const SubscriberRef<O, FO>& subscriber) override {
    // The stage needs a shared_ptr owner because it calls shared_from_this().
    upstream_.subscribe(std::make_shared<Stage>(subscriber, step_, end_, hooks_));
  }

 private:
  AnyPublisher<I, FI> upstream_;
  typename Stage::Step step_;
  typename Stage::End end_;
  std::shared_ptr<const typename Stage::Hooks> hooks_;
};

template <class I, class F, class O = I>
AnyPublisher<O, F> makeTransform(const AnyPublisher<I, F>& upstream,
                                 typename TransformStage<I, F, O, F>::Step step,
                                 typename TransformStage<I, F, O, F>::End end = {},
                                 std::shared_ptr<const typename TransformStage<I, F, O, F>::Hooks> hooks = {}) {
  // Both sides have the failure type F here, so with an empty `end` the stage forwards completions
  // unchanged.
  return AnyPublisher<O, F>(
      std::make_shared<TransformPublisher<I, F, O, F>>(upstream, std::move(step), std::move(end), std::move(hooks)));
}

}  // namespace pub::detail

namespace pub {

template <class O, class F>
template <class Fn>
auto AnyPublisher<O, F>::map(Fn transform) const
    -> AnyPublisher<std::decay_t<std::invoke_result_t<Fn&, const O&>>, F> {
  using T = std::decay_t<std::invoke_result_t<Fn&, const O&>>;
  using Stage = detail::TransformStage<O, F, T, F>;
  return detail::makeTransform<O, F, T>(
      *this, [transform = std::move(transform)](Stage& stage, const O& value) mutable {
        return stage.send(transform(value));
      });
}

template <class O, class F>
template <class Fn>
auto AnyPublisher<O, F>::compactMap(Fn transform) const
    -> AnyPublisher<typename std::decay_t<std::invoke_result_t<Fn&, const O&>>::value_type, F> {
  using T = typename std::decay_t<std::invoke_result_t<Fn&, const O&>>::value_type;
  using Stage = detail::TransformStage<O, F, T, F>;
  return detail::makeTransform<O, F, T>(
      *this, [transform = std::move(transform)](Stage& stage, const O& value) mutable {
        auto result = transform(value);
        // An empty result has used up one unit of demand without sending anything. Without the
        // max(1), a downstream that asked for one value could wait forever.
        return result ? stage.send(*result) : Demand::max(1);
      });
}

template <class O, class F>
AnyPublisher<O, F> AnyPublisher<O, F>::filter(std::function<bool(const O&)> isIncluded) const {
  using Stage = detail::TransformStage<O, F, O, F>;
  return detail::makeTransform<O, F>(*this, [isIncluded = std::move(isIncluded)](Stage& stage, const O& value) {
    return isIncluded(value) ? stage.send(value) : Demand::max(1);
  });
}

template <class O, class F>
AnyPublisher<O, F> AnyPublisher<O, F>::removeDuplicates() const
  requires std::equality_comparable<O>
{
  return removeDuplicatesBy([](const O& a, const O& b) { return a == b; });
}

template <class O, class F>
AnyPublisher<O, F> AnyPublisher<O, F>::removeDuplicatesBy(std::function<bool(const O&, const O&)> areDuplicates) const {
  using Stage = detail::TransformStage<O, F, O, F>;
  return detail::makeTransform<O, F>(
      *this, [areDuplicates = std::move(areDuplicates), last = std::optional<O>(), lock = detail::CopyableMutex()](
                 Stage& stage, const O& value) mutable {
        {
          std::lock_guard guard(lock.mutex);
          // Compares with the last value passed on, not the last one seen: if `b <= a` counts as a
          // duplicate, the input 3, 1, 2 sends only 3.
          if (last && areDuplicates(*last, value)) return Demand::max(1);
          last = value;
        }
        // Sent after the lock is released, so a downstream that sends into the same subject from
        // its handler does not deadlock on this mutex.
        return stage.send(value);
      });
}

template <class O, class F>
AnyPublisher<O, F> AnyPublisher<O, F>::dropFirst(std::int64_t count) const {
  PF_PARAMETER_ASSERT(count >= 0);
  using Stage = detail::TransformStage<O, F, O, F>;
  // With a count of 3 and a downstream demand of 2, the upstream is asked for five values: two at
  // first, then one for each drop. A count of 0 passes everything.
  return detail::makeTransform<O, F>(
      *this, [remaining = count, lock = detail::CopyableMutex()](Stage& stage, const O& value) mutable {
        {
          std::lock_guard guard(lock.mutex);
          if (remaining > 0) {
            --remaining;
            return Demand::max(1);
          }
        }
        return stage.send(value);
      });
}

template <class O, class F>
AnyPublisher<O, F> AnyPublisher<O, F>::first() const {
  return firstWhere([](const O&) { return true; });
}

template <class O, class F>
AnyPublisher<O, F> AnyPublisher<O, F>::firstWhere(std::function<bool(const O&)> predicate) const {
  using Stage = detail::TransformStage<O, F, O, F>;
  return detail::makeTransform<O, F>(*this, [predicate = std::move(predicate)](Stage& stage, const O& value) {
    if (!predicate(value)) return Demand::max(1);
    // The demand send() returns is ignored, because the stream ends here whatever the downstream
    // still wants.
    stage.send(value);
    stage.finish();
    return Demand::none();
  });
}

template <class O, class F>
template <class Result>
AnyPublisher<Result, F> AnyPublisher<O, F>::scan(Result initial,
                                                 std::function<Result(const Result&, const O&)> next) const {
  using Stage = detail::TransformStage<O, F, Result, F>;
  return detail::makeTransform<O, F, Result>(
      *this, [next = std::move(next), accumulated = std::move(initial), lock = detail::CopyableMutex()](
                 Stage& stage, const O& value) mutable {
        // The new total is copied out under the lock, so each thread sends the result of its own
        // step even if another value moves `accumulated` on. The initial value itself is not sent:
        // from 0, adding 1, 2, 2 sends 1, 3, 5.
        Result result = [&] {
          std::lock_guard guard(lock.mutex);
          accumulated = next(accumulated, value);
          return accumulated;
        }();
        return stage.send(result);
      });
}

template <class O, class F>
AnyPublisher<O, F> AnyPublisher<O, F>::handleEvents(EventHooks<O, F> hooks) const {
  using Stage = detail::TransformStage<O, F, O, F>;
  auto stageHooks = std::make_shared<typename Stage::Hooks>();
  stageHooks->receiveSubscription = std::move(hooks.receiveSubscription);
  stageHooks->receiveCancel = std::move(hooks.receiveCancel);
  stageHooks->receiveRequest = std::move(hooks.receiveRequest);
  typename Stage::End end;
  // Set only when there is a hook; an empty `end` leaves forwarding to the stage. The hook runs
  // before the downstream hears of the completion, and the complete() call after it is what ends
  // the stream.
  if (hooks.receiveCompletion)
    end = [onCompletion = std::move(hooks.receiveCompletion)](Stage& stage, const Completion<F>& completion) {
      onCompletion(completion);
      stage.complete(completion);
    };
  return detail::makeTransform<O, F>(
      *this,
      [onOutput = std::move(hooks.receiveOutput)](Stage& stage, const O& value) {
        if (onOutput) onOutput(value);
        return stage.send(value);
      },
      std::move(end), std::move(stageHooks));
}

}  // namespace pub
