#pragma once
// Operators that move delivery to a run loop: receiveOn() and debounce().

#include "platform/foundation/PFRunLoop.h"
#include "platform/publish/AnyPublisher.h"
#include "platform/publish/detail/QueueStage.h"

namespace pub::detail {

// Passes the downstream's demand to the upstream unchanged and delivers every
// value and the completion in blocks posted to the loop.
template <class O, class F>
class ReceiveOnStage final : public QueueStage<O, F> {
  using Base = QueueStage<O, F>;

 public:
  using Base::Base;
  void start(const AnyPublisher<O, F>& upstream) {
    auto self = std::static_pointer_cast<ReceiveOnStage>(this->shared_from_this());
    slot_ = this->addSlot();
    upstream.subscribe(std::make_shared<typename Base::template Side<O, F>>(
        slot_, Demand::none(),
        [self](const O& value) {
          self->enqueue(value);
          self->drain();
        },
        [self](const Completion<F>& completion) {
          self->enqueueCompletion(completion);
          self->drain();
        },
        [self] { self->handOut(); }));
  }

 private:
  void demandAdded(Demand demand) override { slot_->request(demand); }
  std::shared_ptr<UpstreamSlot> slot_;
};

// Keeps the latest value and passes it on when the loop's clock has moved
// `seconds` past it without a newer one. The timer is the loop's, so a
// manual clock drives it in tests. All timing state lives on the loop's
// thread: upstream events are posted there first.
template <class O, class F>
class DebounceStage final : public QueueStage<O, F> {
  using Base = QueueStage<O, F>;

 public:
  DebounceStage(SubscriberRef<O, F> downstream, double seconds, PFRunLoop& loop)
      : Base(std::move(downstream), nullptr), seconds_(seconds), loop_(loop) {}

  void start(const AnyPublisher<O, F>& upstream) {
    auto self = std::static_pointer_cast<DebounceStage>(this->shared_from_this());
    upstream.subscribe(std::make_shared<typename Base::template Side<O, F>>(
        this->addSlot(), Demand::unlimited(),
        [self](const O& value) { self->loop_.performBlock([self, value] { self->received(value); }); },
        [self](const Completion<F>& completion) {
          self->loop_.performBlock([self, completion] { self->ended(completion); });
        },
        [self] { self->handOut(); }));
  }

 private:
  void received(const O& value) {
    if (this->isClosed()) return;
    pending_ = value;
    std::weak_ptr<DebounceStage> weak = std::static_pointer_cast<DebounceStage>(this->shared_from_this());
    timer_ = loop_.scheduleTimer(seconds_, [weak] {
      if (auto self = weak.lock()) self->fire();
    });
  }
  void fire() {
    timer_.reset();
    if (!pending_) return;
    this->enqueue(std::move(*pending_));
    pending_.reset();
    this->drain();
  }
  void ended(const Completion<F>& completion) {
    if (completion.isFinished() && pending_) this->enqueue(std::move(*pending_));
    pending_.reset();
    timer_.reset();
    this->enqueueCompletion(completion);
    this->drain();
  }
  void cancelled() override {
    auto self = std::static_pointer_cast<DebounceStage>(this->shared_from_this());
    loop_.performBlock([self] {
      self->timer_.reset();
      self->pending_.reset();
    });
  }

  const double seconds_;
  PFRunLoop& loop_;
  std::optional<O> pending_;
  PFCancelableRef timer_;
};

}  // namespace pub::detail

namespace pub {

template <class O, class F>
AnyPublisher<O, F> AnyPublisher<O, F>::receiveOn(PFRunLoop& loop) const {
  class ReceiveOnPublisher final : public Publisher<O, F> {
   public:
    ReceiveOnPublisher(AnyPublisher<O, F> upstream, PFRunLoop& loop) : upstream_(std::move(upstream)), loop_(loop) {}
    void receiveSubscriber(const SubscriberRef<O, F>& subscriber) override {
      std::make_shared<detail::ReceiveOnStage<O, F>>(subscriber, &loop_)->start(upstream_);
    }

   private:
    AnyPublisher<O, F> upstream_;
    PFRunLoop& loop_;
  };
  return AnyPublisher(std::make_shared<ReceiveOnPublisher>(*this, loop));
}

template <class O, class F>
AnyPublisher<O, F> AnyPublisher<O, F>::debounce(double seconds, PFRunLoop& loop) const {
  class DebouncePublisher final : public Publisher<O, F> {
   public:
    DebouncePublisher(AnyPublisher<O, F> upstream, double seconds, PFRunLoop& loop)
        : upstream_(std::move(upstream)), seconds_(seconds), loop_(loop) {}
    void receiveSubscriber(const SubscriberRef<O, F>& subscriber) override {
      std::make_shared<detail::DebounceStage<O, F>>(subscriber, seconds_, loop_)->start(upstream_);
    }

   private:
    AnyPublisher<O, F> upstream_;
    double seconds_;
    PFRunLoop& loop_;
  };
  return AnyPublisher(std::make_shared<DebouncePublisher>(*this, seconds, loop));
}

}  // namespace pub
