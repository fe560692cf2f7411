#pragma once
// Publishers. `Publisher<Output, Failure>` is the abstract base every
// publisher implements: it attaches one subscriber at a time. `AnyPublisher`
// is the value handle everything else passes around: a shared pointer to a
// Publisher, cheap to copy, with the operators as member functions. Subjects,
// Just, Future and the rest are handles derived from AnyPublisher, so every
// publisher chains the same way:
//
//   subject.map(f).filter(p).removeDuplicates().receiveOn(PFRunLoop::main()).sink(h)
//
// Operators erase their functions into std::function and their publishers to
// AnyPublisher, so a pipeline instantiates one small class per operator and
// per element type, not one per lambda. Values are delivered on the thread
// that sent them unless receiveOn() or debounce() move them to the main loop.

#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <vector>

#include "platform/foundation/PFAssert.h"
#include "platform/publish/AnyCancellable.h"
#include "platform/publish/Completion.h"
#include "platform/publish/Demand.h"
#include "platform/publish/Subscriber.h"

class PFRunLoop;

namespace pub {

template <class Output, class Failure = Never>
class Publisher {
 public:
  using OutputType = Output;
  using FailureType = Failure;
  virtual ~Publisher() = default;
  // Attaches `subscriber`: the publisher passes it a subscription (always,
  // also when it has already completed) and then serves its requests.
  virtual void receiveSubscriber(const SubscriberRef<Output, Failure>& subscriber) = 0;
};

template <class Output, class Failure>
class AnyPublisher;
template <class T>
class Published;

namespace detail {
template <class T>
struct AnyPublisherTraits : std::false_type {};
template <class O, class F>
struct AnyPublisherTraits<AnyPublisher<O, F>> : std::true_type {
  using Output = O;
  using Failure = F;
};
// The AnyPublisher a publisher handle type (AnyPublisher or a type derived
// from it, such as Just or Future) converts to.
template <class P>
using ErasedOf = AnyPublisher<typename P::OutputType, typename P::FailureType>;
}  // namespace detail

// Optional observers of a subscription's events, for handleEvents().
template <class Output, class Failure>
struct EventHooks {
  std::function<void(const SubscriptionRef&)> receiveSubscription{};
  std::function<void(const Output&)> receiveOutput{};
  std::function<void(const Completion<Failure>&)> receiveCompletion{};
  std::function<void()> receiveCancel{};
  std::function<void(Demand)> receiveRequest{};
};

template <class Output, class Failure = Never>
class AnyPublisher {
 public:
  using OutputType = Output;
  using FailureType = Failure;

  AnyPublisher() = default;  // an empty handle; subscribing to it is a programming error
  explicit AnyPublisher(std::shared_ptr<Publisher<Output, Failure>> impl) : impl_(std::move(impl)) {}

  void subscribe(const SubscriberRef<Output, Failure>& subscriber) const {
    PF_ASSERT(impl_ != nullptr, "Subscribing to an empty AnyPublisher");
    impl_->receiveSubscriber(subscriber);
  }
  const std::shared_ptr<Publisher<Output, Failure>>& impl() const { return impl_; }
  explicit operator bool() const { return impl_ != nullptr; }
  // Two handles are equal when they share one publisher.
  bool operator==(const AnyPublisher& other) const { return impl_ == other.impl_; }

  AnyPublisher eraseToAnyPublisher() const { return *this; }

  // Operators that keep one value for one value.
  template <class Fn>
  auto map(Fn transform) const -> AnyPublisher<std::decay_t<std::invoke_result_t<Fn&, const Output&>>, Failure>;
  // `transform` answers an optional; empty results are skipped.
  template <class Fn>
  auto compactMap(Fn transform) const
      -> AnyPublisher<typename std::decay_t<std::invoke_result_t<Fn&, const Output&>>::value_type, Failure>;
  AnyPublisher filter(std::function<bool(const Output&)> isIncluded) const;
  // Skips a value equal to the one passed on just before it.
  AnyPublisher removeDuplicates() const
    requires std::equality_comparable<Output>;
  // `areDuplicates(previous, current)` answers whether to skip `current`.
  AnyPublisher removeDuplicatesBy(std::function<bool(const Output&, const Output&)> areDuplicates) const;
  AnyPublisher dropFirst(std::int64_t count = 1) const;
  // Sends the first value (that satisfies the predicate), then finishes and
  // cancels the upstream.
  AnyPublisher first() const;
  AnyPublisher firstWhere(std::function<bool(const Output&)> predicate) const;
  // Sends each running result of `next(accumulated, value)`, from `initial`.
  template <class Result>
  AnyPublisher<Result, Failure> scan(Result initial, std::function<Result(const Result&, const Output&)> next) const;
  AnyPublisher handleEvents(EventHooks<Output, Failure> hooks) const;

  // Sends `values` first, in order, then the upstream's values.
  AnyPublisher prepend(std::vector<Output> values) const;
  AnyPublisher prepend(Output value) const { return prepend(std::vector<Output>{std::move(value)}); }
  // On failure sends `value` and finishes instead.
  AnyPublisher<Output, Never> replaceErrorWith(Output value) const;

  // Combining operators.
  AnyPublisher merge(const AnyPublisher& other) const;
  // Nothing until each input has sent a value; then the latest of each
  // whenever any sends. Finishes when all have finished; fails on the first
  // failure, cancelling the rest.
  template <class P>
  auto combineLatest(const P& other) const
      -> AnyPublisher<std::tuple<Output, typename P::OutputType>, Failure>;
  template <class P, class Q>
  auto combineLatest(const P& second, const Q& third) const
      -> AnyPublisher<std::tuple<Output, typename P::OutputType, typename Q::OutputType>, Failure>;
  // Subscribes to the publisher `transform` makes of each value and merges
  // their values; finishes when the upstream and every inner publisher have.
  template <class Fn>
  auto flatMap(Fn transform) const
      -> detail::ErasedOf<std::decay_t<std::invoke_result_t<Fn&, const Output&>>>;
  // For a publisher of publishers: follows the latest inner publisher and
  // cancels the one before.
  auto switchToLatest() const
    requires detail::AnyPublisherTraits<Output>::value;

  // Moving to the main loop.
  // Delivers every event through `loop.performBlock`, in order.
  AnyPublisher receiveOn(PFRunLoop& loop) const;
  // Passes a value on once `seconds` of the loop's clock have passed without
  // another one; the last pending value is passed on before finishing.
  AnyPublisher debounce(double seconds, PFRunLoop& loop) const;

  // Subscribers. Each returns the token that keeps the subscription alive.
  AnyCancellable sink(std::function<void(const Output&)> receiveValue) const
    requires std::is_same_v<Failure, Never>;
  AnyCancellable sink(std::function<void(const Completion<Failure>&)> receiveCompletion,
                      std::function<void(const Output&)> receiveValue) const;
  AnyCancellable assign(std::function<void(const Output&)> setter) const
    requires std::is_same_v<Failure, Never>;
  // Stores each value into `property` while the property exists.
  AnyCancellable assignTo(Published<Output>& property) const
    requires std::is_same_v<Failure, Never>;

 private:
  std::shared_ptr<Publisher<Output, Failure>> impl_;
};

// Wraps a concrete publisher in a handle.
template <class P>
auto eraseToAnyPublisher(std::shared_ptr<P> publisher) {
  return AnyPublisher<typename P::OutputType, typename P::FailureType>(std::move(publisher));
}

}  // namespace pub

#include "platform/publish/detail/Transform.h"
#include "platform/publish/detail/Chain.h"
#include "platform/publish/detail/FanIn.h"
#include "platform/publish/detail/Scheduling.h"
#include "platform/publish/detail/Sink.h"
