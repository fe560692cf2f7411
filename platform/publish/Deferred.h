#pragma once
// A publisher that makes a new publisher for each subscriber, when it
// subscribes, and attaches the subscriber to it.

#include <functional>

#include "platform/publish/AnyPublisher.h"

namespace pub {

template <class Output, class Failure = Never>
class Deferred : public AnyPublisher<Output, Failure> {
 public:
  using Factory = std::function<AnyPublisher<Output, Failure>()>;
  explicit Deferred(Factory make) : AnyPublisher<Output, Failure>(std::make_shared<Impl>(std::move(make))) {}

 private:
  class Impl final : public Publisher<Output, Failure> {
   public:
    explicit Impl(Factory make) : make_(std::move(make)) {}
    void receiveSubscriber(const SubscriberRef<Output, Failure>& subscriber) override {
      make_().subscribe(subscriber);
    }

   private:
    Factory make_;
  };
};

}  // namespace pub
