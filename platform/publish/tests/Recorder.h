/*
 * Receives subscription, values and completion from a publisher and turns them into plain fields a
 * test can check. Demand is driven from three places: the initial request, the amount returned for
 * each value, and later calls to request(). The mutex covers only writes by value and completion
 * callbacks, so read the fields once no send is in progress.
 */
#pragma once
// A subscriber for tests: asks for `initial` on subscription and `perValue`
// after each value, and records what it receives.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/publish/Publish.h"

template <class T, class F = pub::Never>
class Recorder final : public pub::Subscriber<T, F> {
 public:
  explicit Recorder(pub::Demand initial = pub::Demand::unlimited(), pub::Demand perValue = pub::Demand::none())
      : initial_(initial), perValue_(perValue) {}

  static std::shared_ptr<Recorder> attach(const pub::AnyPublisher<T, F>& publisher,
                                          pub::Demand initial = pub::Demand::unlimited(),
                                          pub::Demand perValue = pub::Demand::none()) {
    auto recorder = std::make_shared<Recorder>(initial, perValue);
    publisher.subscribe(recorder);
    // Like a sink's token: letting go of the recorder cancels its subscription.
    struct Holder {
      std::shared_ptr<Recorder> recorder;
      ~Holder() { recorder->cancel(); }
    };
    auto holder = std::make_shared<Holder>();
    holder->recorder = recorder;
    // Points at the recorder but shares ownership of the holder, so the last copy to go runs
    // ~Holder and cancels.
    return std::shared_ptr<Recorder>(holder, recorder.get());
  }

  void receiveSubscription(const pub::SubscriptionRef& subscription) override {
    ++subscriptions;
    // Stored before the request, since the request may bring the completion at once, and that
    // clears this member.
    subscription_ = subscription;
    subscription->request(initial_);
  }
  pub::Demand receive(const T& value) override {
    std::lock_guard lock(mutex_);
    if (completions > 0) ++eventsAfterCompletion;
    values.push_back(value);
    return perValue_;
  }
  void receiveCompletion(const pub::Completion<F>& completion) override {
    std::lock_guard lock(mutex_);
    if (completions > 0) ++eventsAfterCompletion;
    ++completions;
    failed = completion.isFailure();
    subscription_.reset();
  }

  // Needs a live subscription: completion and cancel() both leave the member empty.
  void request(pub::Demand demand) { subscription_->request(demand); }
  void cancel() {
    if (auto s = std::move(subscription_)) s->cancel();
  }

  std::vector<T> values;
  int subscriptions = 0;
  int completions = 0;
  // Counts values and repeated completions alike.
  int eventsAfterCompletion = 0;
  bool failed = false;

 private:
  std::mutex mutex_;
  pub::Demand initial_;
  pub::Demand perValue_;
  pub::SubscriptionRef subscription_;
};
