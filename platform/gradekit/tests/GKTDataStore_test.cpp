/*
 * Tests the data store directly, without a provider or a socket: answers are handed to
 * replaceContextsOfAppBelowPath and the resulting tree is read back with queries, one level at a
 * time. Each test uses its own GKTDataStore, so contexts do not carry over between tests. Queries,
 * observers and the syncing setting answer through the main loop, so the helpers turn it until the
 * handler has run. The syncing setting is the exception to the separation, as a second store must
 * see what the first one set.
 */
#include <gtest/gtest.h>

#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/gradekit/GKTDataStore.h"
#include "platform/gradekit/GKTError.h"
#include "platform/gradekit/testing/GKTFakeContextProvider.h"

namespace {

using Path = std::vector<std::string>;

GKTContextRef ctx(Path path, std::string title, std::int64_t order) {
  return GKTFakeContextProvider::context(std::move(path), std::move(title), order);
}

// Runs a query to its end and returns the results. The handler must run after executeQuery has
// returned, which is checked before the loop is turned.
std::vector<GKTContextRef> run(GKTDataStore& store, std::shared_ptr<GKTQuery> query) {
  std::vector<GKTContextRef> out;
  bool done = false;
  query->setCompletion([&](std::vector<GKTContextRef> results, PFErrorRef error) {
    EXPECT_EQ(error, nullptr);
    out = std::move(results);
    done = true;
  });
  store.executeQuery(query);
  EXPECT_FALSE(done);  // never inside the call
  EXPECT_TRUE(PFRunMainLoopUntil([&] { return done; }));
  return out;
}

std::vector<std::string> titles(const std::vector<GKTContextRef>& contexts) {
  std::vector<std::string> out;
  for (const auto& c : contexts) out.push_back(c->title());
  return out;
}

// Lists one level of the tree in display order. Without a parent it gives the top contexts, those
// that have no parent object ID; contexts of com.example.hidden are left out at every level.
std::vector<GKTContextRef> childrenOf(GKTDataStore& store, std::optional<std::string> parent) {
  auto query = GKTQuery::queryWithObjectTypePredicate(
      GKTEntity::Context, GKTPredicate()
                              .where("parentObjectID", GKTPredicate::Operator::Equal, parent)
                              .where("appIdentifier", GKTPredicate::Operator::NotEqual, "com.example.hidden"));
  query->setSortDescriptors({{"displayOrder", true}});
  return run(store, query);
}

TEST(GKTDataStore, AnswersBecomeTreesQueriedLevelByLevelInDisplayOrder) {
  GKTDataStore store;
  PFErrorRef error;
  // B with order 2 is handed in before A with order 1, so getting A, B back shows that
  // displayOrder decides and not the order of the answer.
  ASSERT_TRUE(store.replaceContextsOfAppBelowPath(
      "com.example.maths", {}, {ctx({}, "Maths", 0), ctx({"b"}, "B", 2), ctx({"a"}, "A", 1), ctx({"a", "x"}, "AX", 0)},
      &error));
  // This app's main context has no parent either and would be listed next to "Maths" if the
  // NotEqual condition in childrenOf did not work.
  ASSERT_TRUE(store.replaceContextsOfAppBelowPath("com.example.hidden", {}, {ctx({}, "Hidden", 0)}, &error));

  const auto top = childrenOf(store, std::nullopt);
  ASSERT_EQ(titles(top), (std::vector<std::string>{"Maths"}));
  EXPECT_EQ(top[0]->appIdentifier(), "com.example.maths");
  EXPECT_FALSE(top[0]->parentObjectID().has_value());
  EXPECT_EQ(titles(childrenOf(store, top[0]->objectID())), (std::vector<std::string>{"A", "B"}));
  const auto a = childrenOf(store, top[0]->objectID())[0];
  EXPECT_EQ(titles(childrenOf(store, a->objectID())), (std::vector<std::string>{"AX"}));

  // A second answer for "a" replaces only what lies below it.
  ASSERT_TRUE(store.replaceContextsOfAppBelowPath("com.example.maths", {"a"}, {ctx({"a", "y"}, "AY", 0)}, &error));
  // The object ID taken before the replacement still finds A's children, because A itself was not
  // replaced. AX is gone since the new answer did not contain it.
  EXPECT_EQ(titles(childrenOf(store, a->objectID())), (std::vector<std::string>{"AY"}));
  EXPECT_EQ(titles(childrenOf(store, top[0]->objectID())), (std::vector<std::string>{"A", "B"}));
}

TEST(GKTDataStore, RefusesAnswersThatDoNotFitThePathAndKeepsWhatItHad) {
  GKTDataStore store;
  ASSERT_TRUE(store.replaceContextsOfAppBelowPath("app", {}, {ctx({}, "Main", 0), ctx({"a"}, "A", 0)}, nullptr));
  auto mismatched = ctx({"a", "b"}, "B", 0);
  // The helper takes the identifier from the last path element, "b"; overriding it makes the two
  // disagree.
  mismatched->setIdentifier("other");
  // Each answer breaks one rule: paths must lie below the one asked for, be unique, end in the
  // context's identifier and have their parent present. {"q", "r"} fails the last, as nothing
  // supplies {"q"}.
  const struct {
    const char* what;
    Path path;
    std::vector<GKTContextRef> answer;
  } cases[] = {
      {"outside the path", {"a"}, {ctx({"z"}, "Z", 0)}},
      {"a path twice", {}, {ctx({"a"}, "A1", 0), ctx({"a"}, "A2", 1)}},
      {"identifier not the path's last", {"a"}, {mismatched}},
      {"below a missing context", {}, {ctx({"q", "r"}, "R", 0)}},
      {"no context", {}, {nullptr}},
  };
  for (const auto& c : cases) {
    PFErrorRef error;
    EXPECT_FALSE(store.replaceContextsOfAppBelowPath("app", c.path, c.answer, &error)) << c.what;
    ASSERT_NE(error, nullptr) << c.what;
    EXPECT_TRUE(error->isErrorWithDomainCode(GKTErrorDomain, GKTErrorInvalidProviderAnswer)) << c.what;
  }
  // After all the refusals the first tree is still whole. Three of the cases replace from the
  // root, so a store that cleared the old contexts before checking the new ones would fail here.
  const auto top = childrenOf(store, std::nullopt);
  ASSERT_EQ(titles(top), (std::vector<std::string>{"Main"}));
  EXPECT_EQ(titles(childrenOf(store, top[0]->objectID())), (std::vector<std::string>{"A"}));
}

// Joining identifiers with "/" alone would turn both {"a/b"} and {"a", "b"} into "a/b", and the
// app identifier can collide in the same way. Escaping only the slash would make "%2F" and "/"
// equal, so the escape character needs escaping too.
TEST(GKTDataStore, ObjectIDsOfDistinctPathsNeverMeet) {
  EXPECT_NE(GKTDataStore::objectIDForContextPath("app", {"a/b"}), GKTDataStore::objectIDForContextPath("app", {"a", "b"}));
  EXPECT_NE(GKTDataStore::objectIDForContextPath("app/a", {}), GKTDataStore::objectIDForContextPath("app", {"a"}));
  EXPECT_NE(GKTDataStore::objectIDForContextPath("app", {"%2F"}), GKTDataStore::objectIDForContextPath("app", {"/"}));
}

TEST(GKTDataStore, ObserversHearEveryChangeOnALaterTurnUntilDeregistered) {
  GKTDataStore store;
  auto observer = std::make_shared<GKTDataObserver>(GKTEntity::Context, std::nullopt, std::vector<GKTSortDescriptor>{});
  int calls = 0;
  observer->setDataChanged([&] { ++calls; });
  store.registerDataObserver(observer);
  // Registering the same observer again has no effect; otherwise it would hear every change twice.
  store.registerDataObserver(observer);
  EXPECT_EQ(store.dataObserverCount(), 1u);

  ASSERT_TRUE(store.replaceContextsOfAppBelowPath("app", {}, {ctx({}, "Main", 0)}, nullptr));
  ASSERT_TRUE(store.replaceContextsOfAppBelowPath("app", {}, {ctx({}, "Main 2", 0)}, nullptr));
  EXPECT_EQ(calls, 0);
  // Two changes made before the loop runs give two calls: they are not merged into one.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return calls == 2; }));

  store.deregisterDataObserver(observer);
  store.removeContextsOfApp("app");
  // Gives a call that was queued in spite of the deregistration its chance to run before the count
  // is checked.
  PFRunLoop::main().runPending();
  EXPECT_EQ(calls, 2);
}

TEST(GKTDataStore, TheSyncingSettingReadsBackWhatWasSet) {
  PFTestHome home;
  GKTDataStore store;
  auto read = [&] {
    std::optional<bool> value;
    store.shouldSyncTeacherBrowsedContextsWithCompletion([&](PFValue number, PFErrorRef error) {
      EXPECT_EQ(error, nullptr);
      value = number.boolValue().value_or(false);
    });
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return value.has_value(); }));
    // Without an answer this gives true, so the first check, which expects false, cannot pass by
    // default.
    return value.value_or(true);
  };
  EXPECT_FALSE(read());
  bool set = false;
  store.setShouldSyncTeacherBrowsedContextsCompletion(true, [&](PFErrorRef error) {
    EXPECT_EQ(error, nullptr);
    set = true;
  });
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return set; }));
  EXPECT_TRUE(read());
  // Another process of the user (another store) sees it too.
  GKTDataStore other;
  std::optional<bool> seen;
  // No fallback value here: the wait succeeds only if the second store gives a real boolean.
  other.shouldSyncTeacherBrowsedContextsWithCompletion([&](PFValue number, PFErrorRef) { seen = number.boolValue(); });
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return seen.has_value(); }));
  EXPECT_TRUE(*seen);
}

}  // namespace
