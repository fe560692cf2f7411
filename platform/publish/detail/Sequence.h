#pragma once
// A publisher of a fixed list of values, sent as demand allows, then a
// completion (finished, or the given failure). Completion needs no demand, so
// an empty list completes as soon as it is subscribed. Backs Just, Empty,
// Fail and prepend().

#include <mutex>
#include <optional>
#include <vector>

#include "platform/publish/AnyPublisher.h"

namespace pub::detail {

template <class O, class F>
class SequencePublisher final : public Publisher<O, F> {
 public:
  SequencePublisher(std::vector<O> values, std::optional<F> failure)
      : values_(std::make_shared<const std::vector<O>>(std::move(values))), failure_(std::move(failure)) {}

  void receiveSubscriber(const SubscriberRef<O, F>& subscriber) override {
    auto subscription = std::make_shared<Drain>(values_, failure_, subscriber);
    subscriber->receiveSubscription(subscription);
    subscription->request(Demand::none());
  }

 private:
  class Drain final : public Subscription, public std::enable_shared_from_this<Drain> {
   public:
    Drain(std::shared_ptr<const std::vector<O>> values, std::optional<F> failure, SubscriberRef<O, F> downstream)
        : values_(std::move(values)), failure_(std::move(failure)), downstream_(std::move(downstream)) {}

    // One caller drains at a time; a request made from inside receive() adds
    // to the demand that the running loop then uses.
    void request(Demand demand) override {
      auto self = this->shared_from_this();  // the subscriber may let go of us while we call it
      std::unique_lock lock(mutex_);
      demand_ += demand;
      if (draining_ || !downstream_) return;
      draining_ = true;
      while (downstream_) {
        if (next_ < values_->size() && demand_.isPositive()) {
          demand_ -= 1;
          auto downstream = downstream_;
          const O& value = (*values_)[next_++];
          lock.unlock();
          Demand more = downstream->receive(value);
          lock.lock();
          demand_ += more;
        } else if (next_ == values_->size()) {
          SubscriberRef<O, F> downstream;
          downstream.swap(downstream_);
          lock.unlock();
          if constexpr (std::is_same_v<F, Never>) {
            downstream->receiveCompletion(Completion<F>::finished());
          } else {
            downstream->receiveCompletion(failure_ ? Completion<F>::failure(*failure_) : Completion<F>::finished());
          }
          lock.lock();
        } else {
          break;
        }
      }
      draining_ = false;
    }
    void cancel() override {
      SubscriberRef<O, F> downstream;
      std::lock_guard lock(mutex_);
      downstream.swap(downstream_);
    }

   private:
    std::mutex mutex_;
    const std::shared_ptr<const std::vector<O>> values_;
    const std::optional<F> failure_;
    SubscriberRef<O, F> downstream_;
    std::size_t next_ = 0;
    Demand demand_ = Demand::none();
    bool draining_ = false;
  };

  std::shared_ptr<const std::vector<O>> values_;
  std::optional<F> failure_;
};

}  // namespace pub::detail
