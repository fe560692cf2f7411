/*
 * Exercises key-value observation at three levels: the value type that describes what to observe,
 * an observation that can be switched on and off, and an accumulator that gathers changed keys and
 * reports them in one batch. Thing supplies the changes, and small delegates record what comes
 * back. Accumulator reports are queued on the main run loop, so those tests change values first
 * and then call runPending() to receive them.
 */
#include <gtest/gtest.h>

#include <map>

#include "MentorixKit/core/observation/MXKAffectingKeysKVOAccumulator.h"
#include "MentorixKit/core/observation/MXKKVOObservationSpecification.h"
#include "MentorixKit/core/observation/MXKTogglableKVOObservation.h"
#include "platform/foundation/PFObservable.h"
#include "platform/foundation/PFRunLoop.h"

namespace {

class Thing : public PFObject, public PFObservable {
 public:
  // The store sits between the will and did calls so that an observer can see the old value before
  // it and the new one after it. Without the pair no observer would be told of the change.
  void set(const std::string& key, PFValue value) {
    willChangeValueForKey(key);
    values_[key] = std::move(value);
    didChangeValueForKey(key);
  }
  // A key that was never set reads as a null value, so the first set of a key to 1 counts as a
  // change from null.
  PFValue valueForKey(std::string_view key) const override {
    auto it = values_.find(std::string(key));
    return it == values_.end() ? PFValue() : it->second;
  }

 private:
  std::map<std::string, PFValue> values_;
};

struct FireCounter : MXKTogglableKVOObservationDelegate {
  int fires = 0;
  void observationDidFire(MXKTogglableKVOObservation&) override { ++fires; }
};

TEST(KVOObservationSpecificationTest, EqualByValue) {
  auto thing = std::make_shared<Thing>();
  // The two specifications list the same keys in opposite order; order must affect neither
  // equality nor the hash.
  const MXKKVOObservationSpecification a(thing, {"x", "y"}, 3), b(thing, {"y", "x"}, 3);
  EXPECT_TRUE(a.isEqual(b));
  EXPECT_EQ(a.hash(), b.hash());
  EXPECT_FALSE(a.isEqual(MXKKVOObservationSpecification(thing, {"x"}, 3)));
  EXPECT_FALSE(a.isEqual(MXKKVOObservationSpecification(thing, {"x", "y"}, 1)));
  // Another Thing with the same empty content still makes the specification unequal, as does a
  // different key set or different options.
  EXPECT_FALSE(a.isEqual(MXKKVOObservationSpecification(std::make_shared<Thing>(), {"x", "y"}, 3)));
  EXPECT_TRUE(MXKKVOObservationSpecification().isEqual(MXKKVOObservationSpecification(nullptr, {}, 0)));
}

TEST(TogglableKVOObservationTest, RegistrationsFollowTheLatestRequestOnlyWhileResumed) {
  auto thing = std::make_shared<Thing>();
  auto counter = std::make_shared<FireCounter>();
  auto observation = std::make_shared<MXKTogglableKVOObservation>();
  observation->setDelegate(counter);

  observation->setObservedObjectKeyPathsOptions(thing, {"a"}, PFKeyValueObservingOptionNew);
  EXPECT_FALSE(thing->hasObserversForKey("a"));  // suspended: only remembered
  observation->resume();
  observation->setObservedObjectKeyPathsOptions(thing, {"a"}, PFKeyValueObservingOptionNew);  // same: nothing new
  thing->set("a", 1);
  EXPECT_EQ(counter->fires, 1);  // one registration, one call

  // Changing the request while resumed moves the registration at once: "a" is dropped and "b" is
  // added. Of the two sets below only the one on "b" fires, taking the count from 1 to 2.
  observation->setObservedObjectKeyPathsOptions(thing, {"b"}, PFKeyValueObservingOptionNew);
  EXPECT_FALSE(thing->hasObserversForKey("a"));
  EXPECT_TRUE(thing->hasObserversForKey("b"));
  thing->set("a", 2);
  thing->set("b", 2);
  EXPECT_EQ(counter->fires, 2);

  observation->suspend();
  EXPECT_FALSE(thing->hasObserversForKey("b"));
  // A request made while suspended replaces the remembered one without registering, so setting "c"
  // leaves the count at 2. The later resume() picks up "c" and not the older "b".
  observation->setObservedObjectKeyPathsOptions(thing, {"c"}, PFKeyValueObservingOptionNew);
  thing->set("c", 3);
  EXPECT_EQ(counter->fires, 2);
  observation->resume();
  EXPECT_TRUE(thing->hasObserversForKey("c"));
  EXPECT_FALSE(thing->hasObserversForKey("b"));

  // Dropping the last reference must remove the registration even though suspend() was not called
  // first.
  observation.reset();
  EXPECT_FALSE(thing->hasObserversForKey("c"));
}

struct DrainRecorder : MXKAffectingKeysKVOAccumulatorDelegate {
  std::vector<std::set<std::string>> drains;
  std::function<void()> duringDrain;
  void accumulatorDidDrainWithAffectedKeyPaths(MXKAffectingKeysKVOAccumulator&,
                                               const std::set<std::string>& keys) override {
    drains.push_back(keys);
    // The hook is taken out of the member before it is called, so it runs in one drain only, even
    // if it causes another drain.
    if (auto f = std::exchange(duringDrain, nullptr)) f();
  }
};

TEST(AffectingKeysKVOAccumulatorTest, BatchesRealChangesOfOneTurn) {
  auto thing = std::make_shared<Thing>();
  // Set before the accumulator exists, so the value 1 is already in place and setting it again
  // below is no difference.
  thing->set("a", 1);
  auto recorder = std::make_shared<DrainRecorder>();
  auto accumulator = std::make_shared<MXKAffectingKeysKVOAccumulator>(thing, "id", std::set<std::string>{"a", "b"}, recorder);
  EXPECT_EQ(accumulator->identifier(), "id");

  thing->set("a", 1);  // no difference
  EXPECT_FALSE(accumulator->isScheduled());
  // Three changes to watched keys schedule a single drain. "a" changes twice but appears once,
  // since the keys are kept in a set, and nothing reaches the delegate until the run loop runs.
  thing->set("a", 2);
  thing->set("b", "x");
  thing->set("a", 3);
  thing->set("c", 4);  // not watched
  EXPECT_TRUE(accumulator->isScheduled());
  EXPECT_TRUE(recorder->drains.empty());
  PFRunLoop::main().runPending();
  ASSERT_EQ(recorder->drains.size(), 1u);
  EXPECT_EQ(recorder->drains[0], (std::set<std::string>{"a", "b"}));
  EXPECT_FALSE(accumulator->isScheduled());
}

TEST(AffectingKeysKVOAccumulatorTest, AChangeDuringTheDrainIsDeliveredNextTurn) {
  auto thing = std::make_shared<Thing>();
  auto recorder = std::make_shared<DrainRecorder>();
  auto accumulator = std::make_shared<MXKAffectingKeysKVOAccumulator>(thing, "id", std::set<std::string>{"a", "b"}, recorder);
  // Changes "b" while {"a"} is being delivered. The new key must neither join the batch in
  // progress nor get lost, so it needs a drain of its own.
  recorder->duringDrain = [&] { thing->set("b", 1); };
  thing->set("a", 1);
  // One call is enough for both drains, the second having been queued while the first was running.
  PFRunLoop::main().runPending();
  ASSERT_EQ(recorder->drains.size(), 2u);
  EXPECT_EQ(recorder->drains[0], (std::set<std::string>{"a"}));
  EXPECT_EQ(recorder->drains[1], (std::set<std::string>{"b"}));
}

TEST(AffectingKeysKVOAccumulatorTest, ReleaseStopsObservingAndDropsTheQueuedDrain) {
  auto thing = std::make_shared<Thing>();
  auto recorder = std::make_shared<DrainRecorder>();
  auto accumulator = std::make_shared<MXKAffectingKeysKVOAccumulator>(thing, "id", std::set<std::string>{"a"}, recorder);
  // Leaves a drain queued, so the release that follows must cancel its effect as well as end the
  // observation.
  thing->set("a", 1);
  accumulator.reset();
  EXPECT_FALSE(thing->hasObserversForKey("a"));
  PFRunLoop::main().runPending();
  EXPECT_TRUE(recorder->drains.empty());
}

TEST(AffectingKeysKVOAccumulatorTest, ChangeDifferenceTable) {
  struct Case {
    // An empty optional means that the change carries no such value, which differs from carrying a
    // null one. Hence absent to 1 is a difference, while null to null is not.
    std::optional<PFValue> oldValue, newValue;
    bool difference;
  };
  // Numbers compare by value across types, so 1 to 1.0 is no difference.
  const std::vector<Case> cases = {
      {std::nullopt, PFValue(1), true}, {PFValue(1), PFValue(1), false}, {PFValue(1), PFValue(2), true},
      {PFValue(1), PFValue(1.0), false}, {PFValue(), PFValue(), false},
  };
  for (const auto& c : cases) {
    PFKeyValueChange change;
    change.oldValue = c.oldValue;
    change.newValue = c.newValue;
    EXPECT_EQ(MXKAffectingKeysKVOAccumulator::changeContainsDifference(change), c.difference);
  }
}

}  // namespace
