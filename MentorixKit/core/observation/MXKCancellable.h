#pragma once
// A publisher over a callback registration: the generator, given a value
// callback, starts a registration that calls it with each new value and
// returns the handle that ends it. The registration runs only while the
// subscriber has outstanding demand (see MXKCallbackSubscription.h); each
// start calls the generator anew. Never fails, never finishes.
//
// The callback holds its subscription strongly: a running registration keeps
// the subscription alive until its handle is cancelled.

#include <memory>
#include <utility>

#include "MentorixKit/core/observation/MXKCallbackSubscription.h"
#include "platform/publish/AnyPublisher.h"

namespace Publishers {

template <class Output>
class MXKCancellable : public pub::AnyPublisher<Output, pub::Never> {
 public:
  using CancellableSubscription = mxk_detail::CallbackSubscription<Output>;
  using ValueCallback = typename CancellableSubscription::ValueCallback;
  using Generator = typename CancellableSubscription::Start;

  explicit MXKCancellable(Generator generator)
      : pub::AnyPublisher<Output, pub::Never>(std::make_shared<Impl>(std::move(generator))) {}

  const Generator& generator() const { return static_cast<const Impl&>(*this->impl()).generator; }

 private:
  struct Impl final : pub::Publisher<Output, pub::Never> {
    explicit Impl(Generator g) : generator(std::move(g)) {}
    void receiveSubscriber(const pub::SubscriberRef<Output, pub::Never>& subscriber) override {
      subscriber->receiveSubscription(std::make_shared<CancellableSubscription>(
          generator, subscriber, CancellableSubscription::Hold::Strongly));
    }
    const Generator generator;
  };
};

}  // namespace Publishers
