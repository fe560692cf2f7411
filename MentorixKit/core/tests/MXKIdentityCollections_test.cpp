/*
 * Checks collections that tell objects apart by address, and a set that derives one object per
 * source identifier. Named objects compare equal by name, so two of them with one name show
 * whether a collection uses identity or isEqual. Tracked values count their destructions, which
 * makes the moment a map table lets go of a value visible. The steps within a test build on one
 * another, so the expected counts depend on their order.
 */
#include <gtest/gtest.h>

#include "MentorixKit/core/collections/MXKMappedSet.h"
#include "MentorixKit/core/collections/MXKPointerDictionary.h"
#include "MentorixKit/core/collections/MXKPointerSet.h"
#include "MentorixKit/core/collections/MXKWeakToStrongMapTable.h"

namespace {

// Equal by name, so identity and value equality can be told apart.
struct Named : PFObject {
  explicit Named(std::string n) : name(std::move(n)) {}
  std::string name;
  bool isEqual(const PFObject& o) const override {
    // The cast gives null for an object of another type, which then compares unequal.
    auto* other = dynamic_cast<const Named*>(&o);
    return other && other->name == name;
  }
  // Hashes the same field that isEqual compares, as equal objects must have equal hashes.
  std::size_t hash() const override { return std::hash<std::string>()(name); }
  std::string identifier() const { return name; }
};

TEST(PointerSetTest, MembersAreKeptByIdentity) {
  auto a = std::make_shared<Named>("x"), b = std::make_shared<Named>("x"), c = std::make_shared<Named>("c");
  // The repeated a is dropped but b stays, though it equals a by value: three entries give a count
  // of 2.
  auto set = MXKPointerSet::setWithArray({a, b, a});
  EXPECT_EQ(set->count(), 2);
  EXPECT_TRUE(set->containsObject(a));
  EXPECT_FALSE(set->containsObject(std::make_shared<Named>("x")));

  set->addObject(c);
  // The new object named c is not the member c, so just b is taken out: {a, b, c} leaves {a, c}.
  auto rest = set->setBySubtractingSet(std::vector<PFObjectRef>{b, std::make_shared<Named>("c")});
  EXPECT_EQ(rest->count(), 2);
  EXPECT_TRUE(rest->containsObject(a) && rest->containsObject(c) && !rest->containsObject(b));
  EXPECT_EQ(set->count(), 3);  // the receiver is unchanged

  auto other = MXKPointerSet::setWithArray({c, b});
  auto both = set->setByIntersectingSet(*other);
  EXPECT_TRUE(both->isEqual(*other));
  EXPECT_EQ(both->hash(), other->hash());
  EXPECT_TRUE(other->isSubsetOfSet(*set));
  EXPECT_FALSE(set->isSubsetOfSet(*other));
  // Both sets have three members and share two; the fresh x is another object than a, so they
  // differ.
  EXPECT_FALSE(set->isEqual(*MXKPointerSet::setWithArray({std::make_shared<Named>("x"), b, c})));
  int seen = 0;
  for (const auto& member : *other) seen += member == c || member == b;
  EXPECT_EQ(seen, 2);
}

TEST(PointerDictionaryTest, KeysAreIdentitiesAndAMissingValueRemoves) {
  auto k1 = std::make_shared<Named>("k"), k2 = std::make_shared<Named>("k");
  MXKPointerDictionary dictionary;
  dictionary.setObjectForKeyedSubscript(std::make_shared<Named>("one"), k1);
  dictionary.setObjectForKeyedSubscript(std::make_shared<Named>("two"), k2);
  EXPECT_EQ(dictionary.count(), 2u);
  EXPECT_EQ(std::static_pointer_cast<Named>(dictionary.objectForKeyedSubscript(k2))->name, "two");
  dictionary.setObjectForKeyedSubscript(nullptr, k1);
  EXPECT_EQ(dictionary.objectForKeyedSubscript(k1), nullptr);
  auto keys = dictionary.keySet();
  EXPECT_FALSE(keys->containsObject(k1));
  EXPECT_TRUE(keys->containsObject(k2));
  EXPECT_EQ(dictionary.allValues().size(), 1u);
  EXPECT_NE(dictionary.description().find(" -- "), std::string::npos);
}

TEST(MappedSetTest, LiftsOncePerIdentifierAndReplacesOnlyRealChanges) {
  std::vector<std::string> lifted;
  auto set = MXKMappedSet<Named>::setWithLiftHandler([&](const std::shared_ptr<Named>& source) {
    lifted.push_back(source->name);
    return std::make_shared<Named>(source->name + "'");
  });
  struct Observer {
    int changes = 0;
  } observer;
  auto token = set->addObserver("mappedObjects", 0, [&](const PFKeyValueChange&) { ++observer.changes; });

  auto a = std::make_shared<Named>("a"), b = std::make_shared<Named>("b"), c = std::make_shared<Named>("c");
  set->updateWithObjects({a, b});
  auto bDerived = set->mappedObjectForIdentifier("b");
  // Here a is dropped, b keeps its derived object without a second lift, and c is lifted, which
  // makes the lifted list a, b, c.
  set->updateWithObjects({b, c});
  EXPECT_EQ(lifted, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(set->mappedObjectForIdentifier("a"), nullptr);
  EXPECT_EQ(set->mappedObjectForIdentifier("b"), bDerived);
  EXPECT_EQ(set->mappedObjects().size(), 2u);
  // One change per update that alters the contents, not one per object: two updates so far.
  EXPECT_EQ(observer.changes, 2);
  set->updateWithObjects({b, c});
  EXPECT_EQ(observer.changes, 2);  // same contents: not replaced

  // The update handler gets the current derived object; no result drops it.
  std::vector<std::string> updated;
  set->setUpdateHandler([&](const std::shared_ptr<Named>& source, const std::shared_ptr<Named>& current) {
    updated.push_back(current->name);
    return source->name == "c" ? nullptr : current;
  });
  set->updateWithObjects({b, c});
  EXPECT_EQ(updated, (std::vector<std::string>{"b'", "c'"}));
  EXPECT_EQ(set->mappedObjectForIdentifier("c"), nullptr);
  EXPECT_EQ(set->mappedObjects().size(), 1u);

  // Without a lift handler the source object is its own derived object.
  MXKMappedSet<Named> plain;
  // Two sources share the identifier a; the first one is kept and the second ignored.
  plain.updateWithObjects({a, std::make_shared<Named>("a")});
  EXPECT_EQ(plain.mappedObjects().size(), 1u);
  EXPECT_EQ(plain.mappedObjectForIdentifier("a"), a);
}

struct Tracked {
  explicit Tracked(int* deaths) : deaths(deaths) {}
  // Copying is deleted so that one value adds exactly one to the count.
  Tracked(const Tracked&) = delete;
  ~Tracked() { ++*deaths; }
  int* deaths;
};

TEST(WeakToStrongMapTableTest, ValuesLiveExactlyAsLongAsTheirKeys) {
  int deaths = 0;
  MXKWeakToStrongMapTable<Named, std::shared_ptr<Tracked>> first;
  MXKWeakToStrongMapTable<Named, int> second;
  auto key = std::make_shared<Named>("k");
  first.set(*key, std::make_shared<Tracked>(&deaths));
  second.set(*key, 7);
  EXPECT_TRUE(first.contains(*key));
  EXPECT_EQ(second.get(*key), 7);
  EXPECT_FALSE(first.contains(Named("k")));  // by identity of the key object
  EXPECT_EQ(key.use_count(), 1);              // the key is not retained

  first.set(*key, std::make_shared<Tracked>(&deaths));
  EXPECT_EQ(deaths, 1);  // replaced
  // An empty optional removes the entry and releases its value; the other table keeps its own
  // entry for the same key.
  first.set(*key, std::nullopt);
  EXPECT_EQ(deaths, 2);
  EXPECT_FALSE(first.contains(*key));
  EXPECT_EQ(second.get(*key), 7);

  {
    MXKWeakToStrongMapTable<Named, std::shared_ptr<Tracked>> shortLived;
    shortLived.set(*key, std::make_shared<Tracked>(&deaths));
  }
  EXPECT_EQ(deaths, 2);  // the value stays with its key after the table goes
  first.set(*key, std::make_shared<Tracked>(&deaths));
  // The key has a single owner, so this destroys it and releases two values, the one from
  // shortLived and the one just set in first: 2 + 2 = 4.
  key.reset();
  EXPECT_EQ(deaths, 4);
}

}  // namespace
