/*
 * Tests the small helpers of the library: a choice of value by platform, strings with an
 * emphasized range, a box that gives its contents back by class, and blocks that wait for
 * operations. Inputs that break a helper's precondition are run as death tests, since they end the
 * process. The operation test drives everything by hand, ending each operation itself and running
 * the main loop in between.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "LessonaryViewModelKit/foundation/tests/LVMFoundationTestPrimitives.h"
#include "LessonaryViewModelKit/foundation/utilities/LVMBox.h"
#include "LessonaryViewModelKit/foundation/utilities/LVMByPlatform.h"
#include "LessonaryViewModelKit/foundation/utilities/LVMEmphasizedString.h"
#include "LessonaryViewModelKit/foundation/utilities/LVMOperationQueueAdditions.h"
#include "MentorixKit/core/primitives/MXKNoOpFont.h"
#include "platform/foundation/PFAttributedString.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTOperation.h"
#include "platform/kestrix/KXTOperationQueue.h"

namespace {

class LVMUtilitiesTest : public ::testing::Test {
 protected:
  // The primitives share the fixture's flags object, so a test can change the platform after
  // setup.
  void SetUp() override { MXK::setUpWithPrimitives(std::make_shared<LVMTestPrimitives>("LVMUtilitiesTest", flags)); }
  std::shared_ptr<LVMTestPlatformFlags> flags = std::make_shared<LVMTestPlatformFlags>();
};

// Nothing is set up again between the calls, so a cached flag would fail here. The first argument
// is the value for a tablet, the second for the desktop.
TEST_F(LVMUtilitiesTest, ByPlatformReadsTheFlagAtEachCall) {
  flags->setTablet(false);
  EXPECT_EQ(LVMByPlatform(1, 2), 2);
  flags->setTablet(true);
  EXPECT_EQ(LVMByPlatform(1, 2), 1);
  EXPECT_EQ(LVMByPlatform<std::string>("Icons", "as Icons"), "Icons");
}

// Font runs as (byte range, font name), in the order the attributes were set.
std::vector<std::pair<PFRange, std::string>> fontRuns(const PFAttributedString& string) {
  // The order is part of what the cases compare: base runs come first and the emphasized run last.
  std::vector<std::pair<PFRange, std::string>> runs;
  for (const auto& attribute : string.attributes())
    runs.emplace_back(attribute.range, attribute.value.objectAs<MXKNoOpFont>()->name());
  return runs;
}

TEST_F(LVMUtilitiesTest, EmphasizedStringSetsTheBaseFontAroundTheRange) {
  auto base = std::make_shared<MXKNoOpFont>("Base", 13), bold = std::make_shared<MXKNoOpFont>("Bold", 13);
  using Runs = std::vector<std::pair<PFRange, std::string>>;
  struct Case {
    PFRange range;
    Runs runs;
  };
  // The text has 13 units. The ranges lie at its end, at its start, empty after the last unit, and
  // in the middle, where {2, 3} leaves base runs of 2 units before it and 13 - 5 = 8 after it. A
  // side with no text gets no base run, but an empty emphasized range still gets its own.
  const std::vector<Case> cases = {
      {{8, 5}, {{{0, 8}, "Base"}, {{8, 5}, "Bold"}}},
      {{0, 7}, {{{7, 6}, "Base"}, {{0, 7}, "Bold"}}},
      {{13, 0}, {{{0, 13}, "Base"}, {{13, 0}, "Bold"}}},
      {{2, 3}, {{{0, 2}, "Base"}, {{5, 8}, "Base"}, {{2, 3}, "Bold"}}},
  };
  for (const Case& c : cases) {
    LVMEmphasizedString string("morning class", c.range);
    EXPECT_EQ(string.stringValue(), "morning class");
    EXPECT_EQ(fontRuns(*string.attributedStringWithBaseFontEmphasizedFont(base, bold)), c.runs)
        << c.range.location << "," << c.range.length;
  }
  // Ranges count UTF-16 units: "é" is one unit of two bytes, "🍎" two units of four.
  LVMEmphasizedString apple("é🍎 class", PFRange{1, 2});
  // The range is given in units and the runs come out in bytes. Skipping one unit skips the 2
  // bytes of "é", the next two units are the 4 bytes of the apple, and " class" fills the 6 bytes
  // from 6 on. In units the whole is 1 + 2 + 6 = 9.
  EXPECT_EQ(fontRuns(*apple.attributedStringWithBaseFontEmphasizedFont(base, bold)),
            (Runs{{{0, 2}, "Base"}, {{6, 6}, "Base"}, {{2, 4}, "Bold"}}));
  EXPECT_EQ(lvm_UTF16Length("é🍎 class"), 9u);
}

TEST(LVMEmphasizedString, RangeArithmeticCannotOverflow) {
  constexpr std::size_t max = std::numeric_limits<std::size_t>::max();
  EXPECT_TRUE(lvm_rangeFitsLength({13, 0}, 13));
  EXPECT_TRUE(lvm_rangeFitsLength({0, 13}, 13));
  EXPECT_FALSE(lvm_rangeFitsLength({10, 5}, 13));
  EXPECT_FALSE(lvm_rangeFitsLength({14, 0}, 13));
  EXPECT_FALSE(lvm_rangeFitsLength({1, max}, 13));  // location + length wraps to 0
  EXPECT_FALSE(lvm_rangeFitsLength({max, 2}, 13));
  // The sum wraps to max - 1, exactly the length, so a plain check of location + length would
  // accept it. The {max, 2} above wraps to 1 and would pass in the same way.
  EXPECT_FALSE(lvm_rangeFitsLength({max, max}, max - 1));
  EXPECT_TRUE(lvm_rangeFitsLength({max, 0}, max));
}

TEST(LVMEmphasizedStringDeathTest, RangeBeyondTheStringStopsTheProcess) {
  EXPECT_DEATH(LVMEmphasizedString("morning class", PFRange{10, 5}),
               "Emphasized range must be witin the bounds of the string value");
  // A wrapping range must be refused by the constructor too, not just by the helper tested above.
  EXPECT_DEATH(LVMEmphasizedString("morning class", PFRange{1, std::numeric_limits<std::size_t>::max()}),
               "Emphasized range must be witin the bounds");
}

class BoxedThing : public PFObject {};
class OtherThing : public PFObject {};

TEST(LVMBoxDeathTest, ContentsComeOutAsTheirClassOrStopTheProcess) {
  auto thing = std::make_shared<BoxedThing>();
  LVMBox box(thing);
  EXPECT_EQ(box.contents(), thing);
  EXPECT_EQ(box.contentsOfClass<BoxedThing>(), thing);
  // The message names both classes. The wildcards leave room for whatever the type names carry in
  // front, such as a namespace.
  EXPECT_DEATH(box.contentsOfClass<OtherThing>(), "expected .*OtherThing, got .*BoxedThing");
}

// Ends on the main thread when the test says.
class HeldOperation : public KXTOperation {
 public:
  bool startsOnMainThread() const override { return true; }
};

TEST(LVMOperationQueueAdditions, BlockRunsOnceEveryOperationHasEndedWhateverItsOutcome) {
  auto succeeds = std::make_shared<HeldOperation>(), fails = std::make_shared<HeldOperation>();
  auto cancelled = std::make_shared<HeldOperation>();
  // Atomic because the block may run on a thread of the queue while the test reads the count.
  std::atomic<int> runs{0};
  auto queue = KXTOperationQueue::lsk_backgroundQueue();
  // The block is registered before the operations are queued, so none of them can end unnoticed.
  lvm_waitForOperationsToFinishAndPerformBlock(queue, {succeeds, fails, cancelled}, [&] { ++runs; });
  // Has to return while the operations are still running, since the test ends them itself further
  // down.
  queue->addOperations({succeeds, fails, cancelled}, false);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return succeeds->isExecuting() && fails->isExecuting() && cancelled->isExecuting(); }));
  succeeds->endOperationWithResultObject(nullptr);
  fails->endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorConnectionLost));
  // Gives a block that was released too early the chance to run and be seen; two of the three
  // operations have ended by now.
  PFRunLoop::main().runPending();
  EXPECT_EQ(runs.load(), 0);
  cancelled->cancel();
  // Cancelling does not end an operation that is already executing, so the test ends it with the
  // cancelled error.
  cancelled->endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled));
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return runs.load() == 1; }));

  std::atomic<int> alone{0};
  // With nothing to wait for, the block still runs.
  lvm_waitForOperationsToFinishAndPerformBlock(queue, {}, [&] { ++alone; });
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return alone.load() == 1; }));

  auto single = std::make_shared<HeldOperation>();
  std::atomic<int> afterSingle{0};
  lvm_waitForOperationToFinishAndPerformBlock(queue, single, [&] { ++afterSingle; });
  queue->addOperation(single);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return single->isExecuting(); }));
  EXPECT_EQ(afterSingle.load(), 0);
  single->endOperationWithResultObject(nullptr);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return afterSingle.load() == 1; }));
}

}  // namespace
