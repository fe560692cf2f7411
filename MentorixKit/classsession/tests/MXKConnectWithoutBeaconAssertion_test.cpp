// The connect-without-beacon assertion follows the active pairs of its
// course: one request per pair while active, none for a course that is not
// the active class, all cancelled on deactivation; an assertion that ends
// on its own is not restarted while its pair stays.
#include <gtest/gtest.h>

#include "MentorixKit/classsession/MXKConnectWithoutBeaconAssertion.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/classsession/MXKLessonaryManager.h"
#include "MentorixKit/core/storage/MXKFileBackedObjectStore.h"
#include "MentorixKit/protocol/MXKStudentDevicePairIdentifier.h"
#include "MentorixKit/protocol/tests/MXKDaemonTestPrimitives.h"
#include "platform/foundation/PFNotificationCenter.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/requests/LSKConnectWithoutBeaconAssertionRequest.h"

namespace {

using PairRef = std::shared_ptr<MXKStudentDevicePairIdentifier>;

// A hub whose active class is whatever the test says.
class ScriptedHub : public MXKLessonaryManager {
 public:
  // The catalog controller is real, over its own file-backed store, but these tests put no course
  // in it: the override below answers for the active class.
  ScriptedHub()
      : MXKLessonaryManager(std::make_shared<MXKCourseCatalogController>(std::make_shared<MXKFileBackedObjectStore>()),
                            noScreen()) {}
  // Static because it is called while the base class is still being built, when no member of this
  // object can be used yet.
  static MXKLessonaryManagerActivityConfiguration noScreen() {
    MXKLessonaryManagerActivityConfiguration configuration;
    configuration.screenBlankedNotifyName.clear();
    return configuration;
  }
  // Compares the identifier by value, so an equal identifier in another object matches. With no
  // active class, or a different one, the answer is an empty list, not an error.
  std::vector<PairRef> studentDevicePairsForCourseWithIdentifier(const FWFControlGroupIdentifier& identifier) const override {
    return active && active->isEqual(identifier) ? pairs : std::vector<PairRef>{};
  }
  // The fields are set before the post because observers ask the hub for its pairs when told of
  // the change. The tests check results right after this call without running the main loop, so
  // they rely on delivery within the post.
  void change(FWFControlGroupIdentifierRef course, std::vector<PairRef> newPairs) {
    active = std::move(course);
    pairs = std::move(newPairs);
    PFNotificationCenter::defaultCenter().postNotificationName(MXKActiveStudentDevicePairsDidChangeNotification,
                                                               sharedAs<MXKLessonaryManager>());
  }

  FWFControlGroupIdentifierRef active;
  std::vector<PairRef> pairs;
};

class ConnectWithoutBeaconTest : public ::testing::Test {
 protected:
  void SetUp() override {
    primitives = MXKTestPrimitives::install();
    hub = std::make_shared<ScriptedHub>();
    // Stands in for sending to a device: checks the request's kind, makes an operation with no
    // connection behind it, and records it in sending order under the pair's name. The copy kept
    // in sent lets a test look at an operation after the assertion has let go of it.
    hub->setDeviceRequestPerformer([this](const std::shared_ptr<KXTTaskRequest>& request, const PairRef& pair) {
      EXPECT_NE(std::dynamic_pointer_cast<LSKConnectWithoutBeaconAssertionRequest>(request), nullptr);
      auto operation = KXTRemoteTaskOperation::invalidRemoteTaskWithRequest(request, nullptr);
      sent.push_back({pair->stringValue(), operation});
      return operation;
    });
  }
  static std::vector<std::string> names(const std::vector<PairRef>& pairs) {
    std::vector<std::string> out;
    for (const auto& pair : pairs) out.push_back(pair->stringValue());
    return out;
  }

  std::shared_ptr<MXKTestPrimitives> primitives;
  std::shared_ptr<ScriptedHub> hub;
  // The last test builds another course from the same UUID with 8 in place of 7, so the two differ
  // in the second value alone.
  FWFControlGroupIdentifierRef course = std::make_shared<FWFControlGroupIdentifier>(*PFUUID::fromString("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"), 7);
  PairRef ivy = std::make_shared<MXKStudentDevicePairIdentifier>("s-ivy", "device-1");
  PairRef jo = std::make_shared<MXKStudentDevicePairIdentifier>("s-jo", "device-2");
  std::vector<std::pair<std::string, std::shared_ptr<KXTRemoteTaskOperation>>> sent;
};

TEST_F(ConnectWithoutBeaconTest, FollowsThePairsOfItsCourseOnceItIsTheActiveClass) {
  auto assertion = std::make_shared<MXKConnectWithoutBeaconAssertion>(course, hub);
  assertion->activate();
  EXPECT_TRUE(assertion->isActive());
  EXPECT_TRUE(assertion->pairIdentifiers().empty()) << "its course is not the active class";

  hub->change(course, {ivy, jo});
  EXPECT_EQ(names(assertion->pairIdentifiers()), names({ivy, jo}));
  ASSERT_EQ(sent.size(), 2u);

  // The operations end on their own (these fail at once): logged, kept, not
  // restarted by a later change that keeps the pair.
  PFRunMainLoopUntil([&] { return sent[0].second->isFinished() && sent[1].second->isFinished(); });
  hub->change(course, {ivy});
  EXPECT_EQ(names(assertion->pairIdentifiers()), names({ivy}));
  EXPECT_EQ(sent.size(), 2u);

  // A pair that leaves and comes back gets a new one.
  hub->change(course, {ivy, jo});
  // Ivy stayed through both changes and keeps her ended operation; jo left and came back, so the
  // count goes from 2 to 3.
  EXPECT_EQ(sent.size(), 3u);

  assertion->deactivate();
  EXPECT_FALSE(assertion->isActive());
  EXPECT_TRUE(assertion->pairIdentifiers().empty());
  // This is jo's second operation. The main loop has not run since it was sent, so it had no turn
  // in which to fail, and the cancel comes from the deactivation.
  EXPECT_TRUE(sent[2].second->isCancelled());
  hub->change(course, {ivy, jo});
  EXPECT_EQ(sent.size(), 3u) << "no longer observing";
}

TEST_F(ConnectWithoutBeaconTest, AnotherCourseBecomingActiveYieldsNothing) {
  auto other = std::make_shared<FWFControlGroupIdentifier>(*PFUUID::fromString("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"), 8);
  auto assertion = std::make_shared<MXKConnectWithoutBeaconAssertion>(course, hub);
  // The pairs are in place before the activation, so activating has to read the hub's current
  // pairs and not wait for the next change.
  hub->change(course, {ivy});
  EXPECT_TRUE(sent.empty()) << "inactive";
  assertion->activate();
  EXPECT_EQ(sent.size(), 1u);
  // Ivy's pair goes with her course, which cancels its request, and jo's pair belongs to a course
  // this assertion does not follow.
  hub->change(other, {jo});
  EXPECT_TRUE(assertion->pairIdentifiers().empty());
  EXPECT_TRUE(sent[0].second->isCancelled());
}

}  // namespace
