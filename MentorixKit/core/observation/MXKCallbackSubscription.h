#pragma once
// The subscription behind the callback-registration publishers
// (Publishers::MXKCancellable, Publishers::MXKSubscriptionBridge): a
// registration that calls back with values runs only while the subscriber has
// outstanding demand. It is started (by calling the start function anew) when
// the demand becomes positive and cancelled when the demand falls to zero.
//
// Discipline: one mutex per subscription guards every field; each entry point
// decides under it and acts outside it, so no call to the subscriber, to the
// start function or to a registration's cancel() is ever made with the mutex
// held. The subscriber may therefore request or cancel from within receive(),
// and a registration may deliver synchronously from its start or its cancel.
//
// Racing requests start one registration only: a start is recorded when it is
// chosen. When the demand is used up while a start is still running, the
// registration it returns is cancelled at once; so is one that arrives after
// the subscription was cancelled. Values arriving without demand, without a
// subscriber or after cancel() are dropped.

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/foundation/PFCancelable.h"
#include "platform/publish/Subscriber.h"

namespace mxk_detail {

template <class Output>
class CallbackSubscription final : public pub::Subscription,
                                   public std::enable_shared_from_this<CallbackSubscription<Output>> {
 public:
  using ValueCallback = std::function<void(const Output&)>;
  using Start = std::function<PFCancelableRef(ValueCallback)>;
  // How the value callback handed to `start` holds the subscription: strongly
  // (the registration keeps the subscription alive until it is cancelled) or
  // weakly (a callback that outlives the subscription does nothing).
  enum class Hold { Strongly, Weakly };

  CallbackSubscription(Start start, pub::SubscriberRef<Output, pub::Never> downstream, Hold hold)
      : start_(std::move(start)), downstream_(std::move(downstream)), hold_(hold) {}
  // Releases a registration still held without cancelling it.
  ~CallbackSubscription() override = default;

  void request(pub::Demand demand) override { updateDemand(demand); }

  // Once: ends the registration, lets go of the subscriber and the start function.
  void cancel() override {
    PFCancelableRef registration;
    pub::SubscriberRef<Output, pub::Never> downstream;
    Start start;
    {
      std::lock_guard lock(mutex_);
      if (isCanceled_) return;
      isCanceled_ = true;
      registration = std::move(upstreamSubscription_);
      downstream = std::move(downstream_);
      start = std::move(start_);
      demand_ = pub::Demand::none();
    }
    if (registration) registration->cancel();
  }

  // Adds `change` to the demand and starts or ends the registration to match.
  void updateDemand(pub::Demand change) {
    Action action;
    {
      std::lock_guard lock(mutex_);
      demand_ += change;
      action = lockedApplyRegistrationRule();
    }
    perform(std::move(action));
  }

  void didReceiveFromUpstream(const Output& value) {
    pub::SubscriberRef<Output, pub::Never> downstream;
    {
      std::lock_guard lock(mutex_);
      if (!isCanceled_ && downstream_ && demand_.isPositive()) {
        demand_ -= 1;  // an unlimited demand stays unlimited
        downstream = downstream_;
      }
    }
    pub::Demand extra = downstream ? downstream->receive(value) : pub::Demand::none();
    // Also after a dropped value, so a registration left without demand ends.
    updateDemand(extra);
  }

 private:
  enum class Registration { Idle, Starting, Running };
  struct Action {
    enum class Kind { Nothing, Start, Stop } kind = Kind::Nothing;
    PFCancelableRef registration;
    Start start;
  };

  Action lockedApplyRegistrationRule() {
    Action action;
    if (isCanceled_) return action;
    const bool positive = demand_.isPositive();
    switch (registration_) {
      case Registration::Running:
        if (!positive) {
          registration_ = Registration::Idle;
          action.kind = Action::Kind::Stop;
          action.registration = std::move(upstreamSubscription_);
        }
        break;
      case Registration::Starting:
        stopWhenStarted_ = !positive;
        break;
      case Registration::Idle:
        if (positive) {
          registration_ = Registration::Starting;
          stopWhenStarted_ = false;
          action.kind = Action::Kind::Start;
          action.start = start_;
        }
        break;
    }
    return action;
  }

  void perform(Action action) {
    switch (action.kind) {
      case Action::Kind::Nothing:
        return;
      case Action::Kind::Stop:
        if (action.registration) action.registration->cancel();
        return;
      case Action::Kind::Start:
        started(action.start(makeCallback()));
        return;
    }
  }

  ValueCallback makeCallback() {
    if (hold_ == Hold::Strongly) {
      auto self = this->shared_from_this();
      return [self](const Output& value) { self->didReceiveFromUpstream(value); };
    }
    std::weak_ptr<CallbackSubscription> weak = this->weak_from_this();
    return [weak](const Output& value) {
      if (auto self = weak.lock()) self->didReceiveFromUpstream(value);
    };
  }

  void started(PFCancelableRef registration) {
    bool cancelAtOnce;
    {
      std::lock_guard lock(mutex_);
      cancelAtOnce = isCanceled_ || stopWhenStarted_;
      if (!isCanceled_) {
        registration_ = cancelAtOnce ? Registration::Idle : Registration::Running;
        stopWhenStarted_ = false;
        if (!cancelAtOnce) upstreamSubscription_ = registration;
      }
    }
    if (cancelAtOnce && registration) registration->cancel();
  }

  std::mutex mutex_;
  Start start_;
  pub::SubscriberRef<Output, pub::Never> downstream_;
  PFCancelableRef upstreamSubscription_;
  Registration registration_ = Registration::Idle;
  bool stopWhenStarted_ = false;
  bool isCanceled_ = false;
  pub::Demand demand_ = pub::Demand::none();
  const Hold hold_;
};

}  // namespace mxk_detail
