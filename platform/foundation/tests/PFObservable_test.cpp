/*
 * Observes a small model object and compares the recorded changes with hand-written ones. The
 * model brackets its mutations with will and did announcements, answers value lookups by key and
 * names the keys its derived values depend on; a change to a stored key must then reach observers
 * of the derived ones, with values from before and after. Further tests cover nested brackets,
 * observers that remove themselves or others or release the observed object during delivery, and
 * registration from several threads. Tokens keep registrations alive, so they are held in locals.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFObservable.h"

namespace {

// A small observable model: two stored keys, derived keys that depend on
// them (one through the other), and an ordered to-many key.
class Person : public PFObject, public PFObservable {
 public:
  const std::string& name() const { return name_; }
  void setName(std::string name) { setValueAnnouncing("name", name_, std::move(name)); }
  void setAge(int age) { setValueAnnouncing("age", age_, age); }
  std::string summary() const { return name_ + ", " + std::to_string(age_); }

  void insertItem(std::size_t index, std::string item) {
    // The will and did calls must name the same kind, indexes and key, with the mutation between
    // them, so that the old elements are read before it and the new ones after it.
    const PFIndexSet at(index);
    willChangeValuesAtIndexesForKey(PFKeyValueChangeKind::Insertion, at, "items");
    // An index equal to the size appends; anything larger is out of range.
    items_.insert(items_.begin() + static_cast<long>(index), std::move(item));
    didChangeValuesAtIndexesForKey(PFKeyValueChangeKind::Insertion, at, "items");
  }
  void removeItems(const PFIndexSet& at) {
    willChangeValuesAtIndexesForKey(PFKeyValueChangeKind::Removal, at, "items");
    // Erases from the highest index down, since erasing a low one first would shift the rest. For
    // {0, 2} in x, new, y, z it removes y, then x.
    for (auto it = at.end(); it != at.begin();) items_.erase(items_.begin() + static_cast<long>(*--it));
    didChangeValuesAtIndexesForKey(PFKeyValueChangeKind::Removal, at, "items");
  }
  void replaceItem(std::size_t index, std::string item) {
    const PFIndexSet at(index);
    willChangeValuesAtIndexesForKey(PFKeyValueChangeKind::Replacement, at, "items");
    items_[index] = std::move(item);
    didChangeValuesAtIndexesForKey(PFKeyValueChangeKind::Replacement, at, "items");
  }

  // Observers are given values looked up here by key, so a key that tests observe needs a branch
  // that reflects the current fields.
  PFValue valueForKey(std::string_view key) const override {
    if (key == "name") return name_;
    if (key == "age") return age_;
    if (key == "summary") return summary();
    if (key == "headline") return "<" + summary() + ">";
    if (key == "itemCount") return items_.size();
    if (key == "items") {
      PFValue::Array a(items_.begin(), items_.end());
      return PFValue(std::move(a));
    }
    // The two keys form a dependency cycle, but their values do not: each reads one stored field,
    // so computing them cannot recurse.
    if (key == "ping" || key == "pong") return key == "ping" ? name_ : std::to_string(age_);
    return PFObservable::valueForKey(key);
  }
  // Lists direct dependencies only. "headline" names "summary" and not "name" or "age"; the
  // observing code has to follow the chain.
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override {
    if (key == "summary") return {"name", "age"};
    if (key == "headline") return {"summary"};
    if (key == "itemCount") return {"items"};
    // A cycle: each depends on the other and on a stored key.
    if (key == "ping") return {"pong", "name"};
    if (key == "pong") return {"ping", "age"};
    return {};
  }

 private:
  std::string name_ = "A";
  int age_ = 1;
  std::vector<std::string> items_ = {"x", "y", "z"};
};

// Stores the changes it hears in order. The callback captures this object's address, so a recorder
// must stay in place and outlive the deliveries made to it.
struct Recorder {
  std::vector<PFKeyValueChange> changes;
  PFObservable::Observer callback() {
    return [this](const PFKeyValueChange& c) { changes.push_back(c); };
  }
};

// Builds an expected whole-value change, leaving kind and indexes at their defaults. An empty
// optional means that no value was supplied, which differs from a value that is itself null.
PFKeyValueChange setting(std::optional<PFValue> oldValue, std::optional<PFValue> newValue, bool prior = false) {
  PFKeyValueChange c;
  c.oldValue = std::move(oldValue);
  c.newValue = std::move(newValue);
  c.isPrior = prior;
  return c;
}
// Like setting, but for a change to some elements of an ordered collection; the values are arrays
// holding just the elements at the given indexes.
PFKeyValueChange toMany(PFKeyValueChangeKind kind, PFIndexSet indexes, std::optional<PFValue> oldValue,
                        std::optional<PFValue> newValue, bool prior = false) {
  PFKeyValueChange c = setting(std::move(oldValue), std::move(newValue), prior);
  c.kind = kind;
  c.indexes = std::move(indexes);
  return c;
}

constexpr auto kNew = PFKeyValueObservingOptionNew;
constexpr auto kOld = PFKeyValueObservingOptionOld;
constexpr auto kInitial = PFKeyValueObservingOptionInitial;
constexpr auto kPrior = PFKeyValueObservingOptionPrior;

}  // namespace

TEST(PFObservable, OptionsChooseWhatObserversAreTold) {
  struct Case {
    PFKeyValueObservingOptions options;
    std::vector<PFKeyValueChange> want;
  };
  // The initial call happens during registration, so it sees "A" as the new value and has no old
  // one. The prior call comes before the assignment, so it may carry the old value but not a new
  // one, whatever the options ask for.
  const Case cases[] = {
      {0, {setting({}, {})}},
      {kNew, {setting({}, "B")}},
      {kOld, {setting("A", {})}},
      {kOld | kNew, {setting("A", "B")}},
      {kInitial, {setting({}, {}), setting({}, {})}},
      {kInitial | kNew | kOld, {setting({}, "A"), setting("A", "B")}},
      {kPrior, {setting({}, {}, true), setting({}, {})}},
      {kPrior | kOld | kNew, {setting("A", {}, true), setting("A", "B")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    // A new object for each row, so that the name starts at "A" again.
    auto person = std::make_shared<Person>();
    Recorder r;
    auto token = person->addObserver("name", c.options, r.callback());
    person->setName("B");
    person->setAge(5);  // another key: not reported
    EXPECT_EQ(r.changes, c.want);
  }
}

TEST(PFObservable, DependentKeysAreNotifiedWithTheirOwnValues) {
  auto person = std::make_shared<Person>();
  Recorder summary, headline, name;
  auto t1 = person->addObserver("summary", kOld | kNew, summary.callback());
  auto t2 = person->addObserver("headline", kOld | kNew | kPrior, headline.callback());
  auto t3 = person->addObserver("name", kNew, name.callback());

  person->setName("B");
  person->setAge(2);
  // Neither derived key is announced by the model. Setting the name turns "A, 1" into "B, 1", and
  // the old text can only be right if it was computed before the field changed.
  EXPECT_EQ(summary.changes, (std::vector{setting("A, 1", "B, 1"), setting("B, 1", "B, 2")}));
  EXPECT_EQ(headline.changes, (std::vector{setting("<A, 1>", {}, true), setting("<A, 1>", "<B, 1>"),
                                           setting("<B, 1>", {}, true), setting("<B, 1>", "<B, 2>")}));
  EXPECT_EQ(name.changes, (std::vector{setting({}, "B")}));

  // Once its observers are gone a dependent key costs nothing and hears nothing.
  t1.reset();
  // "headline" depends on the name through "summary", which now has no observer. The chain must
  // still be followed: two more changes, a prior and a final one, bring its count from 4 to 6.
  person->setName("C");
  EXPECT_EQ(summary.changes.size(), 2u);
  EXPECT_EQ(headline.changes.size(), 6u);
}

TEST(PFObservable, DependencyCyclesEndAndNotifyEachKeyOnce) {
  auto person = std::make_shared<Person>();
  Recorder ping, pong;
  auto t1 = person->addObserver("ping", kNew, ping.callback());
  auto t2 = person->addObserver("pong", kNew, pong.callback());
  // Age affects "pong" directly and "ping" through it. Following "ping" leads back to "pong",
  // which must not be visited twice. "ping" is reported although its value, the name, stays "A".
  person->setAge(9);
  EXPECT_EQ(ping.changes, (std::vector{setting({}, "A")}));
  EXPECT_EQ(pong.changes, (std::vector{setting({}, "9")}));
}

TEST(PFObservable, OrderedToManyChangesCarryKindIndexesAndElements) {
  auto person = std::make_shared<Person>();
  Recorder items, count;
  auto t1 = person->addObserver("items", kOld | kNew | kPrior, items.callback());
  auto t2 = person->addObserver("itemCount", kOld | kNew, count.callback());

  person->insertItem(1, "new");                 // x new y z
  person->removeItems(PFIndexSet{0, 2});        // new z
  person->replaceItem(1, "last");               // new last
  using K = PFKeyValueChangeKind;
  // An insertion has no old elements and a removal no new ones, even with both options set. Prior
  // calls carry the old elements where there are any. The indexes refer to the collection before a
  // removal and after an insertion.
  const std::vector<PFKeyValueChange> want = {
      toMany(K::Insertion, PFIndexSet(1), {}, {}, true),
      toMany(K::Insertion, PFIndexSet(1), {}, PFValue::array({"new"})),
      toMany(K::Removal, PFIndexSet{0, 2}, PFValue::array({"x", "y"}), {}, true),
      toMany(K::Removal, PFIndexSet{0, 2}, PFValue::array({"x", "y"}), {}),
      toMany(K::Replacement, PFIndexSet(1), PFValue::array({"z"}), {}, true),
      toMany(K::Replacement, PFIndexSet(1), PFValue::array({"z"}), PFValue::array({"last"})),
  };
  EXPECT_EQ(items.changes, want);
  // A key derived from the collection hears whole-value settings.
  EXPECT_EQ(count.changes, (std::vector{setting(3, 4), setting(4, 2), setting(2, 2)}));
}

TEST(PFObservable, NestedAnnouncementsOfOneKeyPairUp) {
  auto person = std::make_shared<Person>();
  Recorder r;
  auto token = person->addObserver("name", kOld | kNew, r.callback());
  person->willChangeValueForKey("name");
  person->setName("B");  // a full pair inside the outer one
  person->setName("C");
  person->didChangeValueForKey("name");
  // The inner pairs finish first, as A to B and B to C. The outer one closes last and reports the
  // "A" read when it was opened, so old values are matched to brackets like a stack.
  EXPECT_EQ(r.changes, (std::vector{setting("A", "B"), setting("B", "C"), setting("A", "C")}));

  // An unmatched did is delivered without an old value rather than taking
  // another bracket's.
  r.changes.clear();
  person->didChangeValueForKey("name");
  EXPECT_EQ(r.changes, (std::vector{setting({}, "C")}));
}

TEST(PFObservable, ObserversAreCalledInRegistrationOrder) {
  auto person = std::make_shared<Person>();
  std::vector<std::string> calls;
  std::vector<PFCancelableRef> tokens;
  // No options are requested, so the callbacks note just their own id and the order of the calls.
  for (const char* id : {"first", "second", "third"})
    tokens.push_back(person->addObserver("name", 0, [&calls, id](const PFKeyValueChange&) { calls.push_back(id); }));
  person->setName("B");
  tokens[1]->cancel();
  person->setName("C");
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "third", "first", "third"}));
}

TEST(PFObservable, ObserversRemovedDuringDeliveryAreNotCalledAgain) {
  auto person = std::make_shared<Person>();
  std::vector<std::string> calls;
  // Declared before the registrations because the callbacks reset them by reference.
  PFCancelableRef self, other, victim;
  // Releases its own token from inside its callback.
  self = person->addObserver("name", 0, [&](const PFKeyValueChange&) {
    calls.push_back("self");
    self.reset();
  });
  // Releases a later observer's token before that one's turn.
  other = person->addObserver("name", 0, [&](const PFKeyValueChange&) {
    calls.push_back("other");
    victim.reset();
  });
  victim = person->addObserver("name", 0, [&](const PFKeyValueChange&) { calls.push_back("victim"); });

  person->setName("B");
  person->setName("C");
  // The first change calls "self" and "other"; the victim is removed before its turn. On the
  // second change only "other" is left.
  EXPECT_EQ(calls, (std::vector<std::string>{"self", "other", "other"}));
  EXPECT_FALSE(self);
}

TEST(PFObservable, PriorObserverRemovedBeforeTheChangeEnds) {
  auto person = std::make_shared<Person>();
  int calls = 0;
  PFCancelableRef token;
  token = person->addObserver("name", kPrior, [&](const PFKeyValueChange& c) {
    ++calls;
    if (c.isPrior) token.reset();
  });
  person->setName("B");
  // The one call is the prior one. Removal between the two halves of a change must suppress the
  // second half.
  EXPECT_EQ(calls, 1);
}

TEST(PFObservable, TheObservedObjectMayGoAwayFirst) {
  auto person = std::make_shared<Person>();
  Recorder r;
  auto token = person->addObserver("summary", kNew, r.callback());
  person.reset();
  token->cancel();  // nothing left to remove from
  token.reset();

  // Released by an observer in the middle of a delivery: later observers still
  // hear the values read before the first callback ran.
  auto other = std::make_shared<Person>();
  Recorder later;
  // Captures the owning pointer by reference and clears it, so the delivery under way must itself
  // keep the object alive until the setter returns.
  auto dropper = other->addObserver("name", 0, [&](const PFKeyValueChange&) { other.reset(); });
  auto after = other->addObserver("name", kOld | kNew, later.callback());
  // The call goes through a plain pointer because the owning one becomes null midway.
  auto* raw = other.get();
  std::weak_ptr<Person> weak = other;
  raw->setName("B");  // as a setter would run on `this`; the object is gone once it returns
  // Shows that the hold taken for the delivery ends with it and does not leak the object.
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(later.changes, (std::vector{setting("A", "B")}));
}

TEST(PFObservable, InitialCallSeesTheCurrentValue) {
  auto person = std::make_shared<Person>();
  person->setName("Current");
  std::optional<PFValue> seen;
  auto token = person->addObserver("summary", kInitial | kNew, [&](const PFKeyValueChange& c) { seen = c.newValue; });
  // The callback has already run when addObserver returns; no change is made after registration.
  EXPECT_EQ(seen, PFValue("Current, 1"));
  EXPECT_TRUE(person->hasObserversForKey("summary"));
  token.reset();
  EXPECT_FALSE(person->hasObserversForKey("summary"));
}

TEST(PFObservable, RegistrationFromOtherThreadsWhileChanging) {
  auto person = std::make_shared<Person>();
  std::atomic<int> calls{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  // These threads register and release on a derived key, while the changes themselves stay on the
  // test's thread because the model's fields have no lock.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      while (!stop.load()) {
        auto token = person->addObserver("summary", kOld | kNew, [&](const PFKeyValueChange&) { ++calls; });
        token.reset();
      }
    });
  auto steady = person->addObserver("name", 0, [&](const PFKeyValueChange&) { ++calls; });
  for (int i = 0; i < 2000; ++i) person->setName(std::to_string(i));
  stop = true;
  for (auto& th : threads) th.join();
  // The steady observer accounts for 2000 calls, one for each change. The short-lived ones add a
  // number that depends on timing, so only a lower bound can be checked.
  EXPECT_GE(calls.load(), 2000);
  EXPECT_FALSE(person->hasObserversForKey("summary"));
}
