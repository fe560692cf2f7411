#pragma once
// A publisher of a dispatch source's firings: one source per subscriber
// (made by the source builder, which may be called from any thread), each
// firing one empty value. The source runs only while the subscriber has
// outstanding demand: resumed when the demand becomes positive, suspended
// when it falls to zero. Never fails, never finishes.
//
// No lock: the source's event handler runs on the queue the source targets
// (the main loop for the file-system primitives' sources), and request() and
// cancel() must be called in that same serial context.
//
// Our sources may be released in any state, suspended or never resumed
// included: cancel() cancels the source whatever its suspension, and a
// subscription destroyed without cancel() just lets go of its source.

#include <functional>
#include <memory>
#include <utility>

#include "platform/foundation/PFDispatchSource.h"
#include "platform/foundation/PFResult.h"
#include "platform/publish/AnyPublisher.h"

namespace Publishers {

// `Source` offers setEventHandler, resume, suspend, cancel and isCancelled.
template <class Source = PFDispatchSource>
class MXKDispatch : public pub::AnyPublisher<PFVoid, pub::Never> {
 public:
  using SourceBuilder = std::function<std::shared_ptr<Source>()>;

  explicit MXKDispatch(SourceBuilder sourceBuilder)
      : pub::AnyPublisher<PFVoid, pub::Never>(std::make_shared<Impl>(std::move(sourceBuilder))) {}

  class DispatchSourceSubscription final : public pub::Subscription,
                                           public std::enable_shared_from_this<DispatchSourceSubscription> {
   public:
    DispatchSourceSubscription(pub::SubscriberRef<PFVoid, pub::Never> subscriber, std::shared_ptr<Source> source)
        : subscriber_(std::move(subscriber)), source_(std::move(source)) {}

    // The event handler holds the subscription weakly. The source is not resumed here.
    void installEventHandler() {
      if (!source_) return;
      std::weak_ptr<DispatchSourceSubscription> weak = this->weak_from_this();
      source_->setEventHandler([weak] {
        if (auto self = weak.lock()) self->sourceDidFire();
      });
    }

    void request(pub::Demand demand) override {
      demand_ += demand;
      updateForCurrentDemand();
    }
    void cancel() override {
      subscriber_.reset();
      if (auto source = std::move(source_)) source->cancel();
    }

    void sourceDidFire() {
      auto subscriber = subscriber_;  // the subscriber may cancel from receive()
      if (!subscriber || !demand_.isPositive()) return;
      demand_ -= 1;
      demand_ += subscriber->receive(PFVoid{});
      updateForCurrentDemand();
    }

    void updateForCurrentDemand() {
      if (!source_ || source_->isCancelled()) return;
      if (demand_.isPositive() && !isResumed_) {
        isResumed_ = true;
        source_->resume();
      } else if (!demand_.isPositive() && isResumed_) {
        source_->suspend();
        isResumed_ = false;
      }
    }

   private:
    pub::SubscriberRef<PFVoid, pub::Never> subscriber_;
    std::shared_ptr<Source> source_;
    pub::Demand demand_ = pub::Demand::none();
    bool isResumed_ = false;
  };

 private:
  struct Impl final : pub::Publisher<PFVoid, pub::Never> {
    explicit Impl(SourceBuilder builder) : sourceBuilder(std::move(builder)) {}
    void receiveSubscriber(const pub::SubscriberRef<PFVoid, pub::Never>& subscriber) override {
      auto subscription = std::make_shared<DispatchSourceSubscription>(subscriber, sourceBuilder());
      subscription->installEventHandler();
      subscriber->receiveSubscription(subscription);
    }
    const SourceBuilder sourceBuilder;
  };
};

}  // namespace Publishers
