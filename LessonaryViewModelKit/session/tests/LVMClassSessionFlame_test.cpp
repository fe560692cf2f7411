// The flame and its claims on their own: a suspended lifecycle queue holds
// the operations the flame queues, so what is queued and cancelled can be
// counted, and a recording reporter hears each begin and end.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/session/flame/LVMClassSessionFlame.h"
#include "LessonaryViewModelKit/session/lifecycle/LVMClassSessionLifecycleOperation.h"
#include "platform/foundation/PFOperationQueue.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/publish/AnyCancellable.h"

namespace {

class RecordingFlameReporter : public LVMClassSessionFlameAnalyticsReporter {
 public:
  void classSessionDidBegin(const FWFControlGroupIdentifierRef&) override { ++begins; }
  void classSessionDidEnd(const FWFControlGroupIdentifierRef&) override { ++ends; }
  int begins = 0;
  int ends = 0;
};

class LVMClassSessionFlameTest : public ::testing::Test {
 protected:
  LVMClassSessionFlameTest()
      : queue(std::make_shared<PFOperationQueue>()),
        reporter(std::make_shared<RecordingFlameReporter>()),
        flame(std::make_shared<LVMClassSessionFlame>(std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 7),
                                                     queue, reporter)) {
    queue->setSuspended(true);
    subscription = flame->didExtinguishPublisher().sink([this](const PFVoid&) { ++extinguished; });
  }
  ~LVMClassSessionFlameTest() override {
    queue->cancelAllOperations();
    queue->setSuspended(false);
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return queue->operationCount() == 0; }));
  }

  std::size_t queued() const { return queue->operationCount(); }

  std::shared_ptr<PFOperationQueue> queue;
  std::shared_ptr<RecordingFlameReporter> reporter;
  std::shared_ptr<LVMClassSessionFlame> flame;
  pub::AnyCancellable subscription;
  int extinguished = 0;
};

TEST_F(LVMClassSessionFlameTest, TheFirstClaimQueuesOneOperationAndTheLastOneGoingPutsTheFlameOut) {
  auto first = flame->light();
  auto second = flame->light();
  EXPECT_TRUE(flame->hasClaims());
  EXPECT_EQ(queued(), 1u);
  EXPECT_EQ(reporter->begins, 1);
  auto operation = flame->lifecycleOperation();
  ASSERT_NE(operation, nullptr);
  EXPECT_TRUE(operation->courseIdentifier()->isEqual(*flame->courseIdentifier()));

  first->cancel();
  first->cancel();
  EXPECT_TRUE(flame->hasClaims());
  EXPECT_FALSE(operation->isCancelled());
  EXPECT_EQ(extinguished, 0);

  // Dropping the claim is cancelling it.
  second.reset();
  EXPECT_FALSE(flame->hasClaims());
  EXPECT_TRUE(operation->isCancelled());
  EXPECT_EQ(flame->lifecycleOperation(), nullptr);
  EXPECT_EQ(extinguished, 1);
  EXPECT_EQ(reporter->ends, 1);

  // Lit again: a new period, a new operation.
  auto again = flame->light();
  EXPECT_EQ(reporter->begins, 2);
  EXPECT_NE(flame->lifecycleOperation(), operation);
}

TEST_F(LVMClassSessionFlameTest, ExtinguishingInvalidatesEveryClaimOnceAndGoesOutOnce) {
  auto first = flame->light();
  auto second = flame->light();
  auto operation = flame->lifecycleOperation();
  std::vector<std::string> ran;
  first->addInvalidationHandler([&] { ran.push_back("first 1"); });
  first->addInvalidationHandler([&] { ran.push_back("first 2"); });
  second->addInvalidationHandler([&] { ran.push_back("second"); });

  flame->extinguish();
  ASSERT_EQ(ran.size(), 3u);
  EXPECT_LT(std::find(ran.begin(), ran.end(), "first 1"), std::find(ran.begin(), ran.end(), "first 2"));
  EXPECT_TRUE(first->didInvalidate());
  EXPECT_TRUE(operation->isCancelled());
  EXPECT_EQ(extinguished, 1);
  EXPECT_EQ(reporter->ends, 1);

  // A second invalidation runs nothing; a handler added now runs at once.
  first->invalidate();
  int late = 0;
  first->addInvalidationHandler([&] { ++late; });
  first->invalidate();
  EXPECT_EQ(ran.size(), 3u);
  EXPECT_EQ(late, 1);

  // Their cancelation handlers did not run: cancelling now finds the table
  // empty and goes out again, with nothing left to cancel.
  first->cancel();
  EXPECT_EQ(extinguished, 2);
  EXPECT_EQ(reporter->ends, 2);
  EXPECT_EQ(queued(), 1u);
}

TEST_F(LVMClassSessionFlameTest, AClaimLitFromAnInvalidationHandlerKeepsTheFlameLit) {
  auto claim = flame->light();
  auto first = flame->lifecycleOperation();
  std::shared_ptr<LVMClassSessionFlameClaim> relit;
  claim->addInvalidationHandler([&] { relit = flame->light(); });

  flame->extinguish();
  EXPECT_TRUE(flame->hasClaims());
  EXPECT_EQ(extinguished, 0);
  EXPECT_EQ(reporter->ends, 0);
  // The table held exactly the new claim: a new period began.
  EXPECT_EQ(reporter->begins, 2);
  EXPECT_NE(flame->lifecycleOperation(), first);
  EXPECT_EQ(queued(), 2u);
}

TEST_F(LVMClassSessionFlameTest, AnOutFlameExtinguishedStillTellsItsEnd) {
  flame->extinguish();
  EXPECT_EQ(extinguished, 1);
  EXPECT_EQ(reporter->ends, 1);
  EXPECT_EQ(reporter->begins, 0);
  EXPECT_EQ(queued(), 0u);
}

TEST_F(LVMClassSessionFlameTest, AClaimWhoseFlameIsGoneDoesNothing) {
  auto claim = flame->light();
  auto operation = flame->lifecycleOperation();
  flame.reset();
  claim->cancel();
  claim.reset();
  // Releasing the flame cancels nothing either.
  EXPECT_FALSE(operation->isCancelled());
  EXPECT_EQ(extinguished, 0);
  EXPECT_EQ(reporter->ends, 0);
}

}  // namespace
