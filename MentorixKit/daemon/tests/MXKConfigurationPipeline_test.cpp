/*
 * Runs the configuration pipeline against a request performer with scripted answers and checks
 * what it sends and what it tells its delegate. A test sets the answers by request name, starts a
 * run with prepareForLaunch or a change notice, and spins the main loop until a delegate call or a
 * finished request shows the outcome. A run waits for the daemon, reads the configuration files
 * and writes what it found; a failure ends in a report or in a later retry. Tests about delays
 * install a manual clock before they start a run, so that its timers are set on that clock.
 */
#include "MentorixKit/protocol/MXKConfigurationPipeline.h"

#include <gtest/gtest.h>

#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/protocol/MXKDaemonControlRequests.h"
#include "MentorixKit/daemon/MXKSetMentorixConfigurationOperation.h"
#include "MentorixKit/protocol/tests/MXKDaemonTestPrimitives.h"
#include "MentorixKit/protocol/tests/MXKDaemonTestRequestPerformer.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/testkit/PFManualTimeSource.h"
#include "platform/foundation/PFPropertyList.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTError.h"
#include "platform/lessonarykit/configuration/LSKConfigurationFiles.h"
#include "platform/lessonarykit/configuration/LSKEDUPayloadKeys.h"
#include "platform/lessonarykit/LSKError.h"

namespace {

// Request names as the performer knows them: they are the keys of immediateAnswers and select
// operations in operationsOf. A request without an entry stays unanswered until it is cancelled.
constexpr const char* kWait = "MXKWaitForVSMConfigurationToPopulateRequest";
constexpr const char* kWrite = "MXKSetMentorixConfigurationRequest";
// The payload keys of a teacher configuration.
constexpr const char* kCertificatePersistentIDKey = kLSKEDUPayloadCertificatePersistentIDKey;
constexpr const char* kAnchorsKey = kLSKEDUPayloadMemberCertificateAnchorPersistentIDKey;

// Keeps the callbacks as short words in order of arrival, so one comparison with a whole vector
// catches a wrong, repeated or extra outcome.
class RecordingDelegate : public MXKConfigurationPipelineDelegate {
 public:
  std::vector<std::string> calls;
  PFErrorRef lastError;
  void configurationPipelineUnknownPumpingErrorOccurred(MXKConfigurationPipeline&, const PFErrorRef& e) override {
    calls.push_back("unknown");
    lastError = e;
  }
  void configurationPipelineConfigurationIsInvalidWithError(MXKConfigurationPipeline&, const PFErrorRef& e) override {
    calls.push_back("invalid");
    lastError = e;
  }
  void configurationPipelinePumpedSuccessfully(MXKConfigurationPipeline&) override { calls.push_back("success"); }
};

class MXKConfigurationPipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    primitives = MXKTestPrimitives::install();
    pipeline = MXKConfigurationPipeline::pipelineWithDaemonProxyDelegate(performer, delegate);
  }
  // Creates the folder first, as a fresh home may not have it. The write is atomic, so a run
  // reading in the background cannot meet half a file.
  void writeConfigurationFile(const std::string& name, const std::string& bytes) {
    EXPECT_TRUE(PFFileManager::defaultManager().createDirectoryAtPath(LSKConfigurationDirectory(), true, 0755, nullptr));
    ASSERT_TRUE(PFFileManager::defaultManager().writeDataAtomically(PFData(bytes.begin(), bytes.end()),
                                                                    LSKConfigurationDirectory() + "/" + name));
  }
  // Lets the background queue and the main loop settle.
  void settle() {
    // Needed before checking that something did not happen or happened just once: work still
    // queued would otherwise arrive after the check.
    EXPECT_TRUE(PFRunMainLoopUntilIdle());
  }
  // Waits for at least n calls, not exactly n, so tests compare the whole list afterwards.
  bool waitForCalls(std::size_t n) {
    return PFRunMainLoopUntil([&] { return delegate->calls.size() >= n; });
  }

  // Declared first, so it is set up before the other members and destroyed after them.
  PFTestHome home;
  std::shared_ptr<MXKTestPrimitives> primitives;
  std::shared_ptr<MXKTestRequestPerformer> performer = std::make_shared<MXKTestRequestPerformer>();
  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
  std::shared_ptr<MXKConfigurationPipeline> pipeline;
};

TEST_F(MXKConfigurationPipelineTest, SuccessfulWriteCarriesTheTeacherConfiguration) {
  // A certificate identifier and an anchor list are enough for the daemon's own check at the end
  // of this test to accept the profile; the bytes themselves are arbitrary.
  PFValue::Dictionary profile{{kCertificatePersistentIDKey, PFData{1, 2}},
                              {kAnchorsKey, PFValue::array({PFData{3}})}};
  auto plist = PFPropertyList::dataWithPropertyList(PFValue(profile), PFPropertyListFormat::XML);
  writeConfigurationFile(LSKProfileConfigurationFileName, std::string(plist->begin(), plist->end()));
  // A null answer means that the request succeeds.
  performer->immediateAnswers = {{kWait, nullptr}, {kWrite, nullptr}};

  EXPECT_TRUE(pipeline->isFollowingChangeNotices());
  pipeline->prepareForLaunch();
  ASSERT_TRUE(waitForCalls(1));
  settle();
  EXPECT_EQ(delegate->calls, std::vector<std::string>{"success"});
  auto writes = performer->operationsOf(kWrite);
  ASSERT_EQ(writes.size(), 1u);
  // The cast relies on the selection by request name above, and the size check guards the index.
  auto& request = static_cast<MXKSetMentorixConfigurationRequest&>(*writes[0]->request());
  ASSERT_TRUE(request.configurationsByType());
  const PFValue sent = request.configurationsByType()->at("1");
  EXPECT_EQ(sent, PFValue(profile));
  // The daemon keeps it as the managed catalog's configuration.
  EXPECT_TRUE(MXKSetMentorixConfigurationOperation::isMentorixConfiguration(sent));
  EXPECT_EQ(MXKSetMentorixConfigurationOperation::filteredConfigurationsByType(request.configurationsByType()).count("1"),
            1u);
}

TEST_F(MXKConfigurationPipelineTest, BurstOfChangeNoticesRunsOnePreparationASecondAfterTheLast) {
  PFScopedManualClock clock;
  performer->immediateAnswers = {{kWait, nullptr}, {kWrite, nullptr}};
  for (int i = 0; i < 3; ++i) {
    pipeline->configurationDidChange();
    // The notices come at 0, 0.4 and 0.8 s, and the clock stands at 1.2 s when the loop ends.
    clock.advance(0.4);
  }
  // The last notice came at 0.8 s; nothing runs before 1.8 s.
  clock.advance(0.55);
  // The clock is at 1.2 + 0.55 = 1.75 s. A delay counted from the first notice would have ended at
  // 1.0 s, so silence here shows that a new notice restarts it.
  settle();
  EXPECT_TRUE(performer->operations.empty());
  // At 1.85 s the delay after the last notice is over.
  clock.advance(0.1);
  ASSERT_TRUE(waitForCalls(1));
  settle();
  EXPECT_EQ(performer->operationsOf(kWait).size(), 1u);
  EXPECT_EQ(performer->operationsOf(kWrite).size(), 1u);
  EXPECT_EQ(delegate->calls, std::vector<std::string>{"success"});
}

TEST_F(MXKConfigurationPipelineTest, FetchFailureCancelsTheWaitAndIsRetried) {
  PFScopedManualClock clock;
  writeConfigurationFile(LSKProfileConfigurationFileName, "not a property list");
  pipeline->prepareForLaunch();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return performer->operationsOf(kWait).size() == 1; }));
  // No answer is scripted for the wait, so it can finish only because the failed read cancels it.
  auto wait = performer->operationsOf(kWait)[0];
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return wait->isFinished(); }));
  EXPECT_TRUE(wait->isCanceled());
  settle();
  // A file that does not parse is neither task framework nor library: retry, quietly.
  EXPECT_TRUE(delegate->calls.empty());
  EXPECT_TRUE(performer->operationsOf(kWrite).empty());

  // The retry must find neither the bad file nor an unanswered request, so both are changed before
  // the clock moves. Having no file at all is no error: the run still writes and succeeds.
  std::remove((LSKConfigurationDirectory() + "/" + LSKProfileConfigurationFileName).c_str());
  performer->immediateAnswers = {{kWait, nullptr}, {kWrite, nullptr}};
  clock.advance(1.0);
  ASSERT_TRUE(waitForCalls(1));
  EXPECT_EQ(delegate->calls, std::vector<std::string>{"success"});
}

TEST_F(MXKConfigurationPipelineTest, OutcomesByErrorDomain) {
  struct Case {
    const char* name;
    // A null error lets that request succeed, so each row fails exactly one of the two.
    PFErrorRef waitError;
    PFErrorRef writeError;
    const char* outcome;  // nullptr: retried without a delegate call
  } cases[] = {
      {"lost connection", KXTErrorWithCodeAndUserInfo(KXTErrorConnectionLost), nullptr, nullptr},
      {"shared device", nullptr, MXKError(MXKErrorCodeSharedDeviceUnsupported), "invalid"},
      {"refused configuration", nullptr, LSKErrorWithCodeAndUserInfo(LSKErrorInvalidParameter), "invalid"},
      {"library error during the wait", MXKError(MXKErrorCodeUnknown), nullptr, "invalid"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PFScopedManualClock clock;
    // The rows share one pipeline, delegate and performer; records left from the row before would
    // satisfy the waits below too early.
    delegate->calls.clear();
    performer->operations.clear();
    performer->immediateAnswers = {{kWait, c.waitError}, {kWrite, c.writeError}};
    pipeline->prepareForLaunch();
    if (c.outcome) {
      ASSERT_TRUE(waitForCalls(1));
      EXPECT_EQ(delegate->calls, std::vector<std::string>{c.outcome});
    } else {
      // A retried run makes no delegate call to wait for, so the end of its wait request marks the
      // failure.
      ASSERT_TRUE(PFRunMainLoopUntil([&] { return performer->operationsOf(kWait).size() == 1 &&
                                                  performer->operationsOf(kWait)[0]->isFinished(); }));
      settle();
      EXPECT_TRUE(delegate->calls.empty());
      performer->immediateAnswers = {{kWait, nullptr}, {kWrite, nullptr}};
      clock.advance(1.0);
      ASSERT_TRUE(waitForCalls(1));
      EXPECT_EQ(delegate->calls, std::vector<std::string>{"success"});
      // One wait from the failed run and one from its retry.
      EXPECT_EQ(performer->operationsOf(kWait).size(), 2u);
    }
  }
}

TEST_F(MXKConfigurationPipelineTest, NewerPreparationReplacesTheRunningOne) {
  // Without an answer for the wait, the first run hangs there and is still running when the second
  // starts.
  performer->immediateAnswers = {{kWrite, nullptr}};
  pipeline->prepareForLaunch();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return performer->operationsOf(kWait).size() == 1; }));
  performer->immediateAnswers = {{kWait, nullptr}, {kWrite, nullptr}};
  pipeline->prepareForLaunch();
  ASSERT_TRUE(waitForCalls(1));
  settle();
  EXPECT_TRUE(performer->operationsOf(kWait)[0]->isCanceled());
  // A single write shows that the replaced run did not carry on after its wait was cancelled.
  EXPECT_EQ(performer->operationsOf(kWrite).size(), 1u);
  EXPECT_EQ(delegate->calls, std::vector<std::string>{"success"});
}

}  // namespace
