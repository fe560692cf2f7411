/*
 * Runs one set of demand, cancellation and threading checks against two publishers that wrap a
 * callback registration, the kind being the test parameter. A fake source hands each publisher its
 * registrations, sends values to the live ones and counts starts and cancels, so a test can
 * compare what the subscriber got with what the source saw. Calling a saved callback directly
 * imitates a source that is late to notice a cancel. The ownership tests at the end use no fixture
 * and check what each publisher keeps alive.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "MentorixKit/core/observation/MXKCancellable.h"
#include "MentorixKit/core/observation/MXKSubscriptionBridge.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/publish/tests/Recorder.h"

namespace {

using pub::Demand;

// A source of registrations: each start records a callback; send() calls the
// callbacks of the registrations not yet cancelled. Thread-safe.
class Registrar {
 public:
  using Callback = std::function<void(const int&)>;

  // The registration is shared by the list and the returned cancelable, and it stays in the list
  // after cancelling so that its counts can still be read. The cancelable captures this, so the
  // registrar must outlive any call to it.
  PFCancelableRef start(Callback callback) {
    auto registration = std::make_shared<Registration>();
    registration->callback = std::move(callback);
    std::lock_guard lock(mutex_);
    registrations_.push_back(registration);
    return PFMakeExplicitCancelable([this, registration] {
      // Declared before the lock so that it is destroyed after the mutex is released. Destroying
      // the callback may free a subscription it holds, and anything that then calls back into the
      // registrar would deadlock under the lock.
      Callback released;
      std::lock_guard lock(mutex_);
      ++registration->cancels;
      released.swap(registration->callback);
    });
  }
  void send(int value) {
    // Callbacks are copied under the lock and called without it, because a callback may cancel or
    // start a registration, and both take this non-recursive mutex.
    std::vector<Callback> callbacks;
    {
      std::lock_guard lock(mutex_);
      for (auto& r : registrations_)
        if (r->callback) callbacks.push_back(r->callback);
    }
    for (auto& callback : callbacks) callback(value);
  }
  // Entries are never erased, so the list's size is the number of starts so far, cancelled ones
  // included.
  int starts() {
    std::lock_guard lock(mutex_);
    return static_cast<int>(registrations_.size());
  }
  int live() {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (auto& r : registrations_) n += r->callback ? 1 : 0;
    return n;
  }
  int cancels(std::size_t index) {
    std::lock_guard lock(mutex_);
    return registrations_.at(index)->cancels;
  }
  // The callback of a registration, kept past its cancellation.
  Callback callbackOf(std::size_t index) {
    // Returns a copy, so it must be taken while the registration is live; cancelling leaves an
    // empty function here. An index that was never started throws from at().
    std::lock_guard lock(mutex_);
    return registrations_.at(index)->callback;
  }

 private:
  // An empty callback marks a cancelled registration. The count rises on every cancel call, so a
  // publisher that cancels twice is caught.
  struct Registration {
    Callback callback;
    int cancels = 0;
  };
  std::mutex mutex_;
  std::vector<std::shared_ptr<Registration>> registrations_;
};

enum class Kind { Cancellable, Bridge };

// The start function holds the registrar by reference, so the registrar must outlive the publisher
// and its subscriptions.
pub::AnyPublisher<int> makePublisher(Kind kind, Registrar& registrar) {
  auto start = [&registrar](std::function<void(const int&)> callback) { return registrar.start(std::move(callback)); };
  if (kind == Kind::Cancellable) return Publishers::MXKCancellable<int>(start);
  return Publishers::MXKSubscriptionBridge<int>(start);
}

// Keeps its subscription where the test can reach it; asks for `initial`.
struct Grab final : pub::Subscriber<int, pub::Never> {
  explicit Grab(Demand initial) : initial(initial) {}
  Demand initial;
  pub::SubscriptionRef subscription;
  int received = 0;
  void receiveSubscription(const pub::SubscriptionRef& s) override {
    subscription = s;
    s->request(initial);
  }
  Demand receive(const int&) override {
    ++received;
    return Demand::none();
  }
  void receiveCompletion(const pub::Completion<pub::Never>&) override {}
};

class CallbackPublisherTest : public ::testing::TestWithParam<Kind> {
 protected:
  // Must stay above publisher: members are built in order of declaration, and the publisher's
  // start function refers to this one. It is also destroyed after it.
  Registrar registrar;
  pub::AnyPublisher<int> publisher = makePublisher(GetParam(), registrar);
};

// Neither subscribing nor a request for nothing may start the source.
TEST_P(CallbackPublisherTest, NoRegistrationUntilDemand) {
  auto recorder = Recorder<int>::attach(publisher, Demand::none());
  EXPECT_EQ(recorder->subscriptions, 1);
  EXPECT_EQ(registrar.starts(), 0);
  recorder->request(Demand::none());
  EXPECT_EQ(registrar.starts(), 0);
}

TEST_P(CallbackPublisherTest, DemandOfOneDeliversOneThenRegistersAgainOnTheNextRequest) {
  auto recorder = Recorder<int>::attach(publisher, Demand::max(1));
  ASSERT_EQ(registrar.starts(), 1);
  // Saved before the send, since using up the demand cancels the registration and empties its
  // callback.
  auto firstCallback = registrar.callbackOf(0);
  registrar.send(1);
  EXPECT_EQ(registrar.cancels(0), 1) << "the registration ends with the last demand";
  registrar.send(2);
  firstCallback(3);  // a late call of the ended registration
  // The two late values are stopped in different places: send(2) finds no live callback, while the
  // 3 reaches the publisher, which has to drop it itself.
  EXPECT_EQ(recorder->values, std::vector<int>({1}));

  recorder->request(Demand::max(1));
  // The new request makes a second registration; 4 uses up its demand of one, so 5 finds nothing
  // live.
  ASSERT_EQ(registrar.starts(), 2);
  registrar.send(4);
  registrar.send(5);
  EXPECT_EQ(recorder->values, std::vector<int>({1, 4}));
  EXPECT_EQ(registrar.live(), 0);
}

TEST_P(CallbackPublisherTest, DemandIsHonouredExactly) {
  // initial demand, extra demand per value, values sent -> values received, registrations started, still running
  struct Case {
    Demand initial, perValue;
    int sent, received, starts;
    bool running;
  } cases[] = {
      {Demand::unlimited(), Demand::none(), 5, 5, 1, true},
      {Demand::max(3), Demand::none(), 5, 3, 1, false},
      {Demand::max(1), Demand::max(1), 5, 5, 1, true},
      {Demand::max(2), Demand::unlimited(), 5, 5, 1, true},
  };
  // With max(3) and nothing added, values 0, 1 and 2 arrive and the third ends the registration.
  // With max(1) plus one per value, each delivery pays for the next, so the demand given back must
  // be counted before deciding to cancel; otherwise starts would exceed 1.
  for (const auto& c : cases) {
    // A fresh registrar for each row keeps the counts of one case out of the next.
    Registrar local;
    auto recorder = Recorder<int>::attach(makePublisher(GetParam(), local), c.initial, c.perValue);
    for (int i = 0; i < c.sent; ++i) local.send(i);
    EXPECT_EQ(static_cast<int>(recorder->values.size()), c.received);
    EXPECT_EQ(local.starts(), c.starts);
    EXPECT_EQ(local.live(), c.running ? 1 : 0);
    EXPECT_EQ(recorder->completions, 0);
  }
}

TEST_P(CallbackPublisherTest, CancelEndsTheRegistrationOnceAndDropsLateValues) {
  auto recorder = Recorder<int>::attach(publisher);
  registrar.send(1);
  auto callback = registrar.callbackOf(0);
  recorder->cancel();
  recorder->cancel();
  // The registrar counts each call, so 1 shows that the publisher absorbed the second cancel.
  EXPECT_EQ(registrar.cancels(0), 1);
  // Bypasses the registrar, so it is the publisher that must refuse the value.
  callback(2);
  registrar.send(3);
  EXPECT_EQ(recorder->values, std::vector<int>({1}));
  EXPECT_EQ(recorder->completions, 0);
}

// A subscriber that cancels, or asks for more, from inside receive().
class Reentrant final : public pub::Subscriber<int, pub::Never> {
 public:
  explicit Reentrant(bool cancelInReceive) : cancelInReceive_(cancelInReceive) {}
  void receiveSubscription(const pub::SubscriptionRef& s) override {
    // Saved before requesting, because a source may deliver during the request and receive() uses
    // the subscription.
    subscription = s;
    s->request(Demand::max(1));
  }
  // By the time this runs the single unit of demand is spent. Returning none makes the nested
  // request the sole source of more, so the test fails if the publisher ignores it or deadlocks on
  // it.
  Demand receive(const int& value) override {
    values.push_back(value);
    if (cancelInReceive_) subscription->cancel();
    else subscription->request(Demand::max(1));
    return Demand::none();
  }
  void receiveCompletion(const pub::Completion<pub::Never>&) override {}
  pub::SubscriptionRef subscription;
  std::vector<int> values;

 private:
  bool cancelInReceive_;
};

TEST_P(CallbackPublisherTest, SubscriberMayCancelOrRequestFromReceive) {
  for (bool cancelInReceive : {true, false}) {
    Registrar local;
    auto subscriber = std::make_shared<Reentrant>(cancelInReceive);
    makePublisher(GetParam(), local).subscribe(subscriber);
    local.send(1);
    local.send(2);
    EXPECT_EQ(subscriber->values, cancelInReceive ? std::vector<int>({1}) : std::vector<int>({1, 2}));
    // When requesting, each value asks for the next, so a registration is still live after 2.
    // Whether it is the first one or a new one is not checked.
    EXPECT_EQ(local.live(), cancelInReceive ? 0 : 1);
    // Ends the registration left by the requesting case before its registrar goes; in the other
    // case it is a repeated cancel.
    subscriber->subscription->cancel();
  }
}

TEST_P(CallbackPublisherTest, RegistrationDeliveringDuringItsStartIsEndedWhenDemandIsUsed) {
  // Like a registration that reports the current value at once.
  int starts = 0, cancels = 0;
  auto start = [&](std::function<void(const int&)> callback) {
    ++starts;
    // Calls back before start has returned, so the demand runs out while the publisher has no
    // cancelable yet. It must remember that and cancel as soon as it gets one. The first start
    // sends 10, the second 20.
    callback(10 * starts);
    return PFMakeExplicitCancelable([&] { ++cancels; });
  };
  // Hides the fixture's publisher, whose registrar does not deliver during start.
  auto publisher = GetParam() == Kind::Cancellable ? pub::AnyPublisher<int>(Publishers::MXKCancellable<int>(start))
                                                   : pub::AnyPublisher<int>(Publishers::MXKSubscriptionBridge<int>(start));
  auto recorder = Recorder<int>::attach(publisher, Demand::max(1));
  EXPECT_EQ(recorder->values, std::vector<int>({10}));
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(cancels, 1);
  recorder->request(Demand::max(1));
  EXPECT_EQ(recorder->values, std::vector<int>({10, 20}));
  EXPECT_EQ(cancels, 2);
  recorder->cancel();
  // Both registrations ended with their demand, so there is nothing left for this cancel to end.
  EXPECT_EQ(cancels, 2);
}

TEST_P(CallbackPublisherTest, RacingRequestsStartOneRegistration) {
  auto grab = std::make_shared<Grab>(Demand::none());
  publisher.subscribe(grab);
  pub::SubscriptionRef subscription = grab->subscription;
  // Holds the threads back until all are created, so that their requests are likely to overlap.
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] {
      while (!go) std::this_thread::yield();
      subscription->request(Demand::max(1));
    });
  go = true;
  for (auto& t : threads) t.join();
  // Four requests add up to a demand of four, yet the first alone may start the source; no value
  // is sent, so nothing ends that registration early.
  EXPECT_EQ(registrar.starts(), 1);
  subscription->cancel();
}

TEST_P(CallbackPublisherTest, ConcurrentSendsNeverExceedTheDemand) {
  std::atomic<int> received{0};
  struct Counter final : pub::Subscriber<int, pub::Never> {
    explicit Counter(std::atomic<int>& n) : n(n) {}
    std::atomic<int>& n;
    pub::SubscriptionRef s;
    void receiveSubscription(const pub::SubscriptionRef& x) override {
      s = x;
      x->request(Demand::max(100));
    }
    Demand receive(const int&) override {
      ++n;
      return Demand::none();
    }
    void receiveCompletion(const pub::Completion<pub::Never>&) override {}
  };
  auto counter = std::make_shared<Counter>(received);
  publisher.subscribe(counter);
  auto callback = registrar.callbackOf(0);  // kept, so sends keep coming after the registration ends
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 500; ++i) callback(i);
    });
  for (auto& t : threads) t.join();
  // Four threads make 500 calls each, 2000 in all, against a demand of 100. Fewer than 100 would
  // mean lost values, more would mean that the demand was checked and reduced in separate steps.
  EXPECT_EQ(received.load(), 100);
  EXPECT_EQ(registrar.live(), 0);
  counter->s->cancel();
}

TEST_P(CallbackPublisherTest, CancelFromAnotherThreadStopsDelivery) {
  std::atomic<int> received{0};
  auto token = publisher.sink([&](const int&) { ++received; });
  std::atomic<bool> stop{false};
  std::atomic<int> sentAfterCancel{0};
  std::atomic<bool> cancelled{false};
  auto callback = registrar.callbackOf(0);
  std::thread sender([&] {
    for (int i = 0; !stop; ++i) {
      callback(i);
      // Counts calls that end after the cancel, which proves below that the sender really went on
      // calling.
      if (cancelled) ++sentAfterCancel;
    }
  });
  // Waiting for some deliveries makes the cancel fall in the middle of a running stream.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return received.load() >= 10; }));
  token.cancel();
  cancelled = true;
  // Read after cancel() has returned. The final comparison holds only if no value is delivered
  // from here on, not even one the sender was handing over.
  const int atCancel = received.load();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return sentAfterCancel.load() >= 1000; }));
  stop = true;
  sender.join();
  EXPECT_EQ(received.load(), atCancel);
  EXPECT_EQ(registrar.cancels(0), 1);
}

// The names replace gtest's numeric suffixes, so a failure tells which publisher it concerns.
INSTANTIATE_TEST_SUITE_P(Both, CallbackPublisherTest, ::testing::Values(Kind::Cancellable, Kind::Bridge),
                         [](const auto& info) { return info.param == Kind::Cancellable ? "Cancellable" : "Bridge"; });

TEST(CallbackPublisherOwnershipTest, CancellableRegistrationKeepsItsSubscriptionAliveBridgeDoesNot) {
  for (Kind kind : {Kind::Cancellable, Kind::Bridge}) {
    Registrar registrar;
    // Subscribe, then let go of subscriber and subscription without cancelling.
    auto subscriber = std::make_shared<Grab>(Demand::unlimited());
    makePublisher(kind, registrar).subscribe(subscriber);
    // A weak reference watches the subscription without keeping it alive, so after the resets only
    // the registration's callback could still hold it.
    std::weak_ptr<pub::Subscription> weak = subscriber->subscription;
    subscriber->subscription.reset();
    subscriber.reset();
    EXPECT_EQ(!weak.expired(), kind == Kind::Cancellable);
    registrar.send(1);  // the bridge's callback outlives its subscription and does nothing
    if (auto alive = weak.lock()) alive->cancel();
    // The bridge's subscription is gone by now and nobody cancelled it; the count of 0 shows that
    // its destruction does not cancel the registration.
    EXPECT_EQ(registrar.cancels(0), kind == Kind::Cancellable ? 1 : 0);
  }
}

TEST(CallbackPublisherOwnershipTest, BridgeReleasesItsProviderOnCancel) {
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> watch = token;
  // The lambda's copy of the token makes the use count tell how many copies of the provider exist.
  Publishers::MXKSubscriptionBridge<int> bridge([token](std::function<void(const int&)>) {
    return PFMakeExplicitCancelable([] {});
  });
  token.reset();
  auto recorder = Recorder<int>::attach(bridge);
  EXPECT_FALSE(watch.expired());  // the publisher and the subscription hold it
  auto held = watch.use_count();
  recorder->cancel();
  // Exactly one copy goes: the subscription's. The publisher keeps its own, so it can still be
  // subscribed to again.
  EXPECT_EQ(watch.use_count(), held - 1);
}

}  // namespace
