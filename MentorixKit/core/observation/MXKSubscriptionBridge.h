#pragma once
// A publisher over a provider whose registrations are ended through an
// LSKCancelable: the provider, given a value callback, starts a registration
// and returns its cancelable. Demand-driven like Publishers::MXKCancellable
// (see MXKCallbackSubscription.h); never fails, never finishes.
//
// The callback holds its subscription weakly: a registration that calls back
// after the subscription is gone does nothing. Cancelling the subscription
// releases the provider, so no registration can start afterwards.

#include <memory>
#include <utility>

#include "MentorixKit/core/observation/MXKCallbackSubscription.h"
#include "platform/lessonarykit/LSKCancelable.h"
#include "platform/publish/AnyPublisher.h"

namespace Publishers {

template <class Output>
class MXKSubscriptionBridge : public pub::AnyPublisher<Output, pub::Never> {
 public:
  using BridgingSubscription = mxk_detail::CallbackSubscription<Output>;
  using ValueCallback = typename BridgingSubscription::ValueCallback;
  using SubscriptionProvider = std::function<LSKCancelableRef(ValueCallback)>;

  explicit MXKSubscriptionBridge(SubscriptionProvider subscriptionProvider)
      : pub::AnyPublisher<Output, pub::Never>(std::make_shared<Impl>(std::move(subscriptionProvider))) {}

  const SubscriptionProvider& subscriptionProvider() const {
    return static_cast<const Impl&>(*this->impl()).subscriptionProvider;
  }

 private:
  struct Impl final : pub::Publisher<Output, pub::Never> {
    explicit Impl(SubscriptionProvider p) : subscriptionProvider(std::move(p)) {}
    void receiveSubscriber(const pub::SubscriberRef<Output, pub::Never>& subscriber) override {
      subscriber->receiveSubscription(std::make_shared<BridgingSubscription>(
          subscriptionProvider, subscriber, BridgingSubscription::Hold::Weakly));
    }
    const SubscriptionProvider subscriptionProvider;
  };
};

}  // namespace Publishers
