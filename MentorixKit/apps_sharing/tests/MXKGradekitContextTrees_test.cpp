/*
 * Checks the context trees that a fetch builds from the shared data store: how the depth limit
 * cuts them, how nodes are ordered, what survives coding and what cancelling does. The fixture
 * fills the store for three apps, sends the request through the test server and reads the decoded
 * result object. The shape helpers turn a tree into one line of text, so a whole tree is compared
 * as one string. The store outlives a test, so the fixture takes its apps out again. The cancel
 * test goes round the server and queues the operation itself.
 */
#include <gtest/gtest.h>

#include "MentorixKit/apps_sharing/MXKGradekitPayloads.h"
#include "MentorixKit/apps_sharing/tests/MXKGradekitTestSupport.h"
#include "MentorixKit/protocol/MXKSharingRequests.h"
#include "platform/gradekit/GKTDataStore.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTKeyedArchiverAdditions.h"

namespace {

using Path = std::vector<std::string>;

GKTContextRef ctx(Path path, std::string title, std::int64_t order) {
  return GKTFakeContextProvider::context(std::move(path), std::move(title), order);
}

// "Title(child, child)" for a node, "Title" for a leaf, "Title()" for an
// empty child list (which no tree may hold).
std::string shape(const MXKGradekitContextNodeRef& node) {
  // The invisible root carries no context, so it prints as "root".
  std::string out = node->context() ? node->context()->title() : "root";
  // A null list means a leaf. An empty list goes on and prints "()", so a tree that wrongly holds
  // one fails the comparison.
  if (!node->childNodes()) return out;
  out += "(";
  for (std::size_t i = 0; i < node->childNodes()->size(); ++i) {
    if (i) out += ", ";
    out += shape(node->childNodes()->at(i));
  }
  return out + ")";
}

// A missing list gives "none" and a list with no entries gives an empty string, so a test can tell
// the two apart.
std::string shape(const MXKGradekitContextNode::NodeList& roots) {
  if (!roots) return "none";
  std::string out;
  for (const auto& root : *roots) out += (out.empty() ? "" : " ") + shape(root);
  return out;
}

class GradekitTrees : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& store = *GKTDataStore::shared();
    // L2 is stored before L1 but has the higher order, so "L1, L2" in a result cannot come from
    // the order of insertion. Likewise Maths has order 1 and Reader 0, which puts Reader first
    // against both title and insertion.
    ASSERT_TRUE(store.replaceContextsOfAppBelowPath(
        "com.example.maths", {},
        {ctx({}, "Maths", 1), ctx({"l2"}, "L2", 2), ctx({"l1"}, "L1", 1), ctx({"l1", "q"}, "Q", 0)}, nullptr));
    ASSERT_TRUE(store.replaceContextsOfAppBelowPath("com.example.reader", {}, {ctx({}, "Reader", 0)}, nullptr));
    // With order -1 this app would lead the list if it were returned.
    ASSERT_TRUE(store.replaceContextsOfAppBelowPath(
        "com.vorel.Gradekit.pdtool", {}, {ctx({}, "Tool", -1), ctx({"t"}, "ToolChild", 0)}, nullptr));
    served = std::make_shared<MXKGradekitTestServer>();
    served->connect();
  }
  void TearDown() override {
    served->disconnect();
    for (const auto* app : {"com.example.maths", "com.example.reader", "com.vorel.Gradekit.pdtool"})
      GKTDataStore::shared()->removeContextsOfApp(app);
  }

  // Gives null when the result is missing or of another class, so callers assert on it before use.
  std::shared_ptr<MXKFetchGradekitApplicationContextTreesResultObject> fetch(bool limit, std::uint64_t depth) {
    auto request = std::make_shared<MXKFetchGradekitApplicationContextTreesRequest>();
    request->setLimitFetch(limit);
    request->setFetchDepth(depth);
    auto operation = served->perform(request);
    EXPECT_EQ(operation->error(), nullptr) << PFVerboseDescription(operation->error());
    return std::dynamic_pointer_cast<MXKFetchGradekitApplicationContextTreesResultObject>(operation->resultObject());
  }

  std::shared_ptr<MXKGradekitTestServer> served;
};

TEST_F(GradekitTrees, DepthLimitsCountTheLevelsReturnedAndTheDeveloperToolIsNeverListed) {
  // The limit counts levels, apps included: 1 gives the apps alone, 2 adds L1 and L2, 3 adds Q. A
  // limit of 0 gives no list at all, and without the limit the depth is ignored. UINT64_MAX guards
  // against arithmetic on the depth that would wrap round to 0.
  const struct {
    bool limit;
    std::uint64_t depth;
    const char* expected;
  } cases[] = {
      {true, 0, "none"},
      {true, 1, "Reader Maths"},
      {true, 2, "Reader Maths(L1, L2)"},
      {true, 3, "Reader Maths(L1(Q), L2)"},
      {false, 0, "Reader Maths(L1(Q), L2)"},
      {false, 1, "Reader Maths(L1(Q), L2)"},
      {true, UINT64_MAX, "Reader Maths(L1(Q), L2)"},
  };
  for (const auto& c : cases) {
    auto result = fetch(c.limit, c.depth);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(shape(result->applicationRootNodes()), c.expected) << "limit " << c.limit << " depth " << c.depth;
  }
}

TEST_F(GradekitTrees, NodesCrossTheWireWithTheirContexts) {
  auto result = fetch(false, 0);
  ASSERT_NE(result, nullptr);
  // Reader has order 0 and comes first, so Maths is at index 1.
  const auto& maths = result->applicationRootNodes()->at(1);
  EXPECT_EQ(maths->stringValue(), "{ bundleIdentifier = com.example.maths, storeIdentifier =  }");
  const auto& q = maths->childNodes()->at(0)->childNodes()->at(0);
  EXPECT_EQ(q->context()->identifierPath(), (Path{"l1", "q"}));
  EXPECT_EQ(q->context()->appIdentifier(), "com.example.maths");
  EXPECT_EQ(q->context()->objectID(), GKTDataStore::objectIDForContextPath("com.example.maths", {"l1", "q"}));

  // The invisible root and the testing node code too.
  auto node = MXKGradekitContextNode::initWithTitleChildren("Title", MXKGradekitContextNode::NodeList{{maths}});
  EXPECT_EQ(node->context()->identifier(), "id_testing");
  EXPECT_EQ(node->context()->type(), 0);
  auto data = kxt_archivedDataWithRootObject(PFValue(std::static_pointer_cast<PFObject>(node)));
  ASSERT_TRUE(data.has_value());
  auto back = kxt_unarchiveObjectOfClass<MXKGradekitContextNode>(*data);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(shape(back), "Title(Maths(L1(Q), L2))");
  EXPECT_TRUE(back->childNodes()->at(0)->context()->isEqual(*maths->context()));
}

TEST_F(GradekitTrees, CancellingAFetchEndsItWithTheCancelledError) {
  auto request = std::make_shared<MXKFetchGradekitApplicationContextTreesRequest>();
  auto operation = std::make_shared<MXKFetchGradekitApplicationContextTreesOperation>(request);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
  // The inner fetch exists once the operation has started, so the cancel lands on running work and
  // not on an operation still in the queue.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return operation->fetchRootContextTreeOperation() != nullptr; }));
  operation->cancel();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return operation->isFinished(); }));
  EXPECT_TRUE(KXTIsErrorWithCode(operation->error(), KXTErrorCancelled));
  // The outer operation can finish before the inner one; waiting here keeps the inner fetch from
  // running on into the teardown.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return operation->fetchRootContextTreeOperation()->isFinished(); }));
}

}  // namespace
