#pragma once
// The subscriber behind sink() and assign(): asks for everything and calls
// the given functions.
//
// Thread rules. Calls into the functions are serialised by a recursive
// delivery lock that cancel() takes as well. So:
// - the functions never run on two threads at once, even when a subject is
//   sent to from several threads;
// - once cancel() (or the release of the token) returns on one thread, the
//   functions are not called again: a delivery in progress on another thread
//   finishes first;
// - a function may cancel its own subscription (or release its token): the
//   lock is recursive, and the function object is kept until the sink itself
//   goes away, so it is never destroyed while it runs.
// A function must not wait for another thread that is cancelling or sending
// to this same sink.

#include <mutex>

#include "platform/publish/AnyPublisher.h"

namespace pub::detail {

template <class I, class F>
class SinkSubscriber final : public Subscriber<I, F>, public PFCancelable {
 public:
  SinkSubscriber(std::function<void(const Completion<F>&)> onCompletion, std::function<void(const I&)> onValue)
      : onCompletion_(std::move(onCompletion)), onValue_(std::move(onValue)) {}

  void receiveSubscription(const SubscriptionRef& subscription) override {
    bool accepted;
    {
      std::lock_guard lock(delivery_);
      accepted = !ended_ && !subscription_;
      if (accepted) subscription_ = subscription;
    }
    if (!accepted) {
      subscription->cancel();
      return;
    }
    subscription->request(Demand::unlimited());
  }
  Demand receive(const I& value) override {
    std::lock_guard lock(delivery_);
    if (!ended_ && onValue_) onValue_(value);
    return Demand::none();
  }
  void receiveCompletion(const Completion<F>& completion) override {
    SubscriptionRef subscription;
    std::lock_guard lock(delivery_);
    if (ended_) return;
    ended_ = true;
    subscription.swap(subscription_);
    if (onCompletion_) onCompletion_(completion);
  }
  void cancel() override {
    SubscriptionRef subscription;
    {
      std::lock_guard lock(delivery_);
      if (ended_) return;
      ended_ = true;
      subscription.swap(subscription_);
    }
    if (subscription) subscription->cancel();
  }

 private:
  std::recursive_mutex delivery_;
  SubscriptionRef subscription_;
  bool ended_ = false;
  const std::function<void(const Completion<F>&)> onCompletion_;
  const std::function<void(const I&)> onValue_;
};

template <class I, class F>
AnyCancellable attachSink(const AnyPublisher<I, F>& publisher, std::function<void(const Completion<F>&)> onCompletion,
                          std::function<void(const I&)> onValue) {
  auto sink = std::make_shared<SinkSubscriber<I, F>>(std::move(onCompletion), std::move(onValue));
  publisher.subscribe(sink);
  return AnyCancellable(PFCancelableRef(sink));
}

}  // namespace pub::detail

namespace pub {

template <class O, class F>
AnyCancellable AnyPublisher<O, F>::sink(std::function<void(const O&)> receiveValue) const
  requires std::is_same_v<F, Never>
{
  return detail::attachSink<O, F>(*this, {}, std::move(receiveValue));
}

template <class O, class F>
AnyCancellable AnyPublisher<O, F>::sink(std::function<void(const Completion<F>&)> receiveCompletion,
                                        std::function<void(const O&)> receiveValue) const {
  return detail::attachSink<O, F>(*this, std::move(receiveCompletion), std::move(receiveValue));
}

template <class O, class F>
AnyCancellable AnyPublisher<O, F>::assign(std::function<void(const O&)> setter) const
  requires std::is_same_v<F, Never>
{
  return detail::attachSink<O, F>(*this, {}, std::move(setter));
}

}  // namespace pub
