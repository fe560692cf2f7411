#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/PFLogBatch.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/foundation/testkit/PFManualTimeSource.h"

namespace {

const PFLogger kBatchLog("com.vorel.lessonary", "Operation");

// Counts how often it is turned into text.
class DescriptionCounter : public PFObject {
 public:
  std::string description() const override {
    ++descriptions;
    return "counted";
  }
  mutable int descriptions = 0;
};

std::vector<std::string> batchMessages(const PFLogCapture& capture) {
  std::vector<std::string> out;
  for (const auto& record : capture.records()) out.push_back(record.message);
  return out;
}

}  // namespace

// The macros' arguments are expressions a caller pays for (a description
// built per device): below the threshold none is evaluated, at it each once.
TEST(PFLogBatch, LazyLinesEvaluateTheirArgumentsOnlyWhenWritten) {
  DescriptionCounter object;
  auto described = [&] { return object.description(); };
  {
    PFLogCapture capture(PFLogLevel::Error);
    PF_LOG_DEBUG(kBatchLog, "%@", described());
    PF_LOG_INFO(kBatchLog, "%@", described());
    EXPECT_EQ(object.descriptions, 0);
    EXPECT_TRUE(capture.records().empty());
  }
  {
    PFLogCapture capture(PFLogLevel::Info);
    PF_LOG_DEBUG(kBatchLog, "%@", described());
    PF_LOG_INFO(kBatchLog, "%{public}@ and %{public}d", described(), 3);
    EXPECT_EQ(object.descriptions, 1);
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, PFLogLevel::Info);
    EXPECT_EQ(records[0].message, "counted and 3");
  }
  {
    PFLogCapture capture(PFLogLevel::Debug);
    // An if without braces around a macro keeps its else.
    if (object.descriptions < 0) PF_LOG_INFO(kBatchLog, "never");
    else PF_LOG_DEBUG(kBatchLog, "%{public}@", described());
    EXPECT_EQ(object.descriptions, 2);
    ASSERT_EQ(capture.records().size(), 1u);
    EXPECT_EQ(capture.records()[0].level, PFLogLevel::Debug);
  }
}

// A class's worth of one line becomes one line with its count, other texts
// of the same batch keep their own line in the order they first came, a
// text that came once reads as it would alone, and nothing is written
// before the loop has run.
TEST(PFLogBatch, ABatchWritesEachTextOnceWithItsCountOnceTheLoopHasRun) {
  PFLogCapture capture(PFLogLevel::Info);
  PFLogBatch batch(kBatchLog, PFLogLevel::Info);
  for (int device = 0; device < 250; ++device) {
    batch.note("Performing LSKLockRequest on devices");
    if (device % 100 == 0) batch.note("LSKLockRequest succeeded on devices");
  }
  batch.note("Performing LSKUnlockRequest on devices");
  EXPECT_TRUE(capture.records().empty());
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(batchMessages(capture), (std::vector<std::string>{"Performing LSKLockRequest on devices (250 times)",
                                                         "LSKLockRequest succeeded on devices (3 times)",
                                                         "Performing LSKUnlockRequest on devices"}));
  for (const auto& record : capture.records()) EXPECT_EQ(record.level, PFLogLevel::Info);

  // The next batch counts from nothing.
  capture.clear();
  batch.note("Performing LSKLockRequest on devices");
  batch.note("Performing LSKLockRequest on devices");
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(batchMessages(capture), (std::vector<std::string>{"Performing LSKLockRequest on devices (2 times)"}));
}

// Below the threshold a note is not kept: raising the threshold before the
// loop runs writes nothing of it.
TEST(PFLogBatch, NotesBelowTheThresholdAreNeitherKeptNorWritten) {
  PFLogBatch batch(kBatchLog, PFLogLevel::Debug);
  {
    PFLogCapture quiet(PFLogLevel::Info);
    EXPECT_FALSE(batch.isEnabled());
    for (int device = 0; device < 10; ++device) batch.note("Performing LSKLockRequest on devices");
  }
  PFLogCapture capture(PFLogLevel::Debug);
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_TRUE(capture.records().empty());
  batch.note("answered");
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  ASSERT_EQ(capture.records().size(), 1u);
  EXPECT_EQ(capture.records()[0].level, PFLogLevel::Debug);
  EXPECT_EQ(capture.records()[0].message, "answered");
}

// A batch with a window takes in what comes over many turns of the loop
// until the window after its first note is over, from any thread; the
// next note starts a batch of its own.
TEST(PFLogBatch, AWindowedBatchTakesInEveryTurnUntilItsWindowIsOver) {
  PFScopedManualClock clock;
  PFLogCapture capture(PFLogLevel::Info);
  PFLogBatch batch(kBatchLog, PFLogLevel::Info, 1.0);
  for (int turn = 0; turn < 5; ++turn) {
    for (int device = 0; device < 50; ++device) batch.note("Performing LSKLockRequest on devices");
    ASSERT_TRUE(PFRunMainLoopUntilIdle());
    clock.advance(0.1);
  }
  std::thread([&] { batch.note("Performing LSKLockRequest on devices"); }).join();
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_TRUE(capture.records().empty());
  clock.advance(0.5);
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(batchMessages(capture), (std::vector<std::string>{"Performing LSKLockRequest on devices (251 times)"}));

  capture.clear();
  batch.note("LSKLockRequest succeeded on devices");
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  clock.advance(0.9);
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_TRUE(capture.records().empty());
  clock.advance(0.1);
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(batchMessages(capture), (std::vector<std::string>{"LSKLockRequest succeeded on devices"}));
}

// A clock replaced inside a window (a test's manual clock going) drops the
// batch's timer: what was noted is kept and written with the next note's
// batch, on the clock of the time.
TEST(PFLogBatch, AWindowedBatchWhoseClockWentIsWrittenWithTheNextNote) {
  PFLogCapture capture(PFLogLevel::Info);
  PFLogBatch batch(kBatchLog, PFLogLevel::Info, 1.0);
  {
    PFScopedManualClock gone;
    batch.note("Performing LSKLockRequest on devices");
    ASSERT_TRUE(PFRunMainLoopUntilIdle());
  }
  PFScopedManualClock clock;
  batch.note("Performing LSKLockRequest on devices");
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_TRUE(capture.records().empty());
  clock.advance(1.0);
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(batchMessages(capture), (std::vector<std::string>{"Performing LSKLockRequest on devices (2 times)"}));
}

// A program that ends inside a window (the daemon quitting a second after a
// lock) writes what its batches hold as it goes, without the loop.
TEST(PFLogBatch, FlushAllWritesWhatEveryBatchHoldsAtOnce) {
  PFScopedManualClock clock;
  PFLogCapture capture(PFLogLevel::Info);
  PFLogBatch requests(kBatchLog, PFLogLevel::Info, 1.0);
  PFLogBatch answers(kBatchLog, PFLogLevel::Info);
  for (int device = 0; device < 3; ++device) requests.note("Performing LSKLockRequest on devices");
  answers.note("LSKLockRequest succeeded on devices");
  PFLogBatch::flushAll();
  EXPECT_EQ(batchMessages(capture), (std::vector<std::string>{"Performing LSKLockRequest on devices (3 times)",
                                                              "LSKLockRequest succeeded on devices"}));
  // The timers those notes set find nothing left to write.
  clock.advance(1.0);
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(capture.records().size(), 2u);
}
