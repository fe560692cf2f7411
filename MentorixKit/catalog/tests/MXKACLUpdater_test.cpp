/*
 * Puts the concrete updater in front of a recording inner one, so that a test decides when and how
 * each forwarded request ends, then compares what reached the inner updater with the completions
 * the callers saw. The waiting operation runs against the same pair on a background queue while
 * the test pumps the main run loop. The last test runs the add-process operation with a real
 * keychain identity and a recording primitive in place of the system call.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/catalog/MXKAddProcessToACLForEDUIdentityOperation.h"
#include "MentorixKit/catalog/MXKConcreteACLUpdater.h"
#include "MentorixKit/catalog/MXKWaitForACLToFinishUpdatingOperation.h"
#include "MentorixKit/protocol/tests/MXKDaemonTestPrimitives.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/lessonarykit/keychain/LSKKeychainProvider.h"
#include "platform/lessonarykit/LSKProcessInfoAdditions.h"

namespace {

// The innermost updater: records requests and completes them when told.
class RecordingUpdater : public MXKACLUpdating {
 public:
  // Grows with each forwarded request and never shrinks, so its size counts the updates that got
  // past the outer updater; `pending` holds just the unfinished ones.
  std::vector<std::optional<PFData>> requests;
  std::vector<Completion> pending;
  void addCurrentProcessToACLForPersistentID(const std::optional<PFData>& persistentID, Completion completion) override {
    requests.push_back(persistentID);
    pending.push_back(std::move(completion));
  }
  // Ends the oldest pending request first; a null error means success.
  void completeNext(PFErrorRef error = nullptr) {
    ASSERT_FALSE(pending.empty());
    // Taken out of the list before it is called, so a completion that starts another request can
    // append to `pending` without disturbing the one being run.
    Completion c = std::move(pending.front());
    pending.erase(pending.begin());
    c(std::move(error));
  }
};

// The chain short-cuts everything in a process under test; these tests
// look behind that short-cut unless they ask for it.
class ScopedNotBeingTested {
 public:
  ScopedNotBeingTested() { ::unsetenv(LSKBeingTestedEnvironmentVariable); }
  // Sets "1" whatever the variable held before. Scopes therefore must not nest: the end of an
  // inner one would bring the short-cut back while the outer one is still alive.
  ~ScopedNotBeingTested() { ::setenv(LSKBeingTestedEnvironmentVariable, "1", 1); }
};

struct Outcome {
  bool called = false;
  PFErrorRef error;
};

class MXKACLUpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override { primitives = MXKTestPrimitives::install(); }
  // The completion keeps a reference to the log, so the log must outlive each request made with
  // it. A request named "first" that fails adds "first:failed".
  MXKACLUpdating::Completion record(std::vector<std::string>& log, std::string name) {
    return [&log, name](PFErrorRef error) { log.push_back(name + (error ? ":failed" : ":ok")); };
  }

  std::shared_ptr<MXKTestPrimitives> primitives;
  std::shared_ptr<RecordingUpdater> inner = std::make_shared<RecordingUpdater>();
  // Built from `inner`, so it has to stay declared after it.
  std::shared_ptr<MXKConcreteACLUpdater> updater = std::make_shared<MXKConcreteACLUpdater>(inner);
};

TEST_F(MXKACLUpdaterTest, RequestsForOneIDInProgressShareOneUpdate) {
  ScopedNotBeingTested notTested;
  std::vector<std::string> log;
  const PFData id{1, 2, 3};
  updater->addCurrentProcessToACLForPersistentID(id, record(log, "first"));
  updater->addCurrentProcessToACLForPersistentID(id, record(log, "second"));
  updater->addCurrentProcessToACLForPersistentID(PFData{4}, record(log, "other"));
  // Three calls but two updates: the second call joins the first, while the other ID gets an
  // update of its own.
  EXPECT_EQ(inner->requests.size(), 2u);
  // One failure answers both callers that share the update, in the order they asked; "other" stays
  // pending.
  inner->completeNext(MXKError(MXKErrorCodeUnknown));
  EXPECT_EQ(log, (std::vector<std::string>{"first:failed", "second:failed"}));

  // A failure is not remembered; the next request runs again, and once it
  // succeeded the ID is never updated again.
  updater->addCurrentProcessToACLForPersistentID(id, record(log, "third"));
  ASSERT_EQ(inner->requests.size(), 3u);
  inner->completeNext();  // "other"
  inner->completeNext();  // "third"
  updater->addCurrentProcessToACLForPersistentID(id, record(log, "fourth"));
  // Still three: the fourth call is answered from the remembered success and does not reach the
  // inner updater.
  EXPECT_EQ(inner->requests.size(), 3u);
  EXPECT_EQ(log, (std::vector<std::string>{"first:failed", "second:failed", "other:ok", "third:ok", "fourth:ok"}));
}

TEST_F(MXKACLUpdaterTest, OutcomesAreLoggedWithoutTheID) {
  ScopedNotBeingTested notTested;
  PFLogCapture capture;
  std::vector<std::string> log;
  // No ID means nothing to update, which counts as success ("nil:ok") and is only noted in the
  // log.
  updater->addCurrentProcessToACLForPersistentID(std::nullopt, record(log, "nil"));
  EXPECT_TRUE(inner->requests.empty());
  EXPECT_TRUE(capture.contains("Bailing on ACL update due to nil persistent ID"));

  updater->addCurrentProcessToACLForPersistentID(PFData{0xAB, 0xCD}, record(log, "id"));
  inner->completeNext(MXKError(MXKErrorCodeUnknown));
  // The placeholder has to stand where the ID would be, so the bytes AB CD do not get into the
  // log.
  EXPECT_TRUE(capture.contains("Failed to update ACL for <private>"));
  // The same ID can be sent again because its first update failed; after a success nothing would
  // be pending for the next line to complete.
  updater->addCurrentProcessToACLForPersistentID(PFData{0xAB, 0xCD}, record(log, "again"));
  inner->completeNext();
  EXPECT_TRUE(capture.contains("Successfully updated ACL"));
  EXPECT_EQ(log, (std::vector<std::string>{"nil:ok", "id:failed", "again:ok"}));
}

TEST_F(MXKACLUpdaterTest, ShortCutsSucceedWithoutRunningAnythingYetReportStatus) {
  struct Case {
    const char* name;
    bool tabrix;
    bool underTest;
  } cases[] = {{"tabrix", true, false}, {"under test", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    primitives->platformPrimitives->tabrix = c.tabrix;
    // Each case leaves exactly one short-cut active. For "tabrix" the variable is unset so that it
    // cannot be the reason for the early success; for "under test" it stays as it is.
    std::optional<ScopedNotBeingTested> notTested;
    if (!c.underTest) notTested.emplace();
    std::vector<bool> changes;
    auto token = updater->addObserver(MXKUpdatingACLKey, PFKeyValueObservingOptionPrior,
                                      [&](const PFKeyValueChange& change) {
                                        // With the prior option the observer is also called before
                                        // a change. Those calls are skipped, so the list holds the
                                        // flag as it reads after each change.
                                        if (!change.isPrior) changes.push_back(updater->isUpdatingACL());
                                      });
    std::vector<std::string> log;
    updater->addCurrentProcessToACLForPersistentID(PFData{1}, record(log, "r"));
    EXPECT_EQ(log, std::vector<std::string>{"r:ok"});
    EXPECT_TRUE(inner->requests.empty());
    // The flag still goes up and down once although no update ran, so observers see the same
    // sequence as for a real one.
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
  }
}

// The flag covers overlapping requests as a whole. The first raises it, the second changes
// nothing, the first completion leaves one outstanding, and the second lowers it: two notices, not
// four. The null completions show that a caller need not pass one.
TEST_F(MXKACLUpdaterTest, UpdatingFlagSpansAllOutstandingRequests) {
  ScopedNotBeingTested notTested;
  std::vector<bool> changes;
  auto token = updater->addObserver(MXKUpdatingACLKey, 0, [&](const PFKeyValueChange&) {
    changes.push_back(updater->isUpdatingACL());
  });
  updater->addCurrentProcessToACLForPersistentID(PFData{1}, nullptr);
  updater->addCurrentProcessToACLForPersistentID(PFData{2}, nullptr);
  EXPECT_TRUE(updater->isUpdatingACL());
  inner->completeNext();
  EXPECT_TRUE(updater->isUpdatingACL());
  inner->completeNext();
  EXPECT_FALSE(updater->isUpdatingACL());
  EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

TEST_F(MXKACLUpdaterTest, WaitOperationEndsWhenNoUpdateRuns) {
  ScopedNotBeingTested notTested;
  auto queue = KXTOperationQueue::lsk_backgroundQueue();

  // With no update running, the operation's first check ends it, without any change notice.
  auto idle = std::make_shared<MXKWaitForACLToFinishUpdatingOperation>(updater);
  queue->addOperation(idle);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return idle->isFinished(); }));
  EXPECT_EQ(idle->error(), nullptr);

  updater->addCurrentProcessToACLForPersistentID(PFData{1}, nullptr);
  auto waiting = std::make_shared<MXKWaitForACLToFinishUpdatingOperation>(updater);
  queue->addOperation(waiting);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return waiting->isExecuting(); }));
  // The operation counts as executing before its block on the main run loop has necessarily run.
  // Draining the loop lets it subscribe and check, so the next expectation tests a real wait and
  // not a late start.
  PFRunLoop::main().runPending();
  EXPECT_FALSE(waiting->isFinished());
  inner->completeNext();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return waiting->isFinished(); }));
  EXPECT_EQ(waiting->error(), nullptr);

  // A new ID is needed here: {1} has succeeded by now and would be answered at once, leaving
  // nothing to wait for.
  updater->addCurrentProcessToACLForPersistentID(PFData{2}, nullptr);
  auto cancelled = std::make_shared<MXKWaitForACLToFinishUpdatingOperation>(updater);
  queue->addOperation(cancelled);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return cancelled->isExecuting(); }));
  PFRunLoop::main().runPending();
  cancelled->cancel();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return cancelled->isFinished(); }));
  EXPECT_TRUE(KXTIsErrorWithCode(cancelled->error(), KXTErrorCancelled));
  // Ends the update after its waiter is gone; the operation dropped its observation when it
  // finished.
  inner->completeNext();
}

// Keeps the arguments of the last call and succeeds unless `failure` is set, in which case that
// error is handed back.
class RecordingQPF : public MXKQPFPrimitives {
 public:
  std::string path;
  std::optional<PFData> persistentID;
  PFErrorRef failure;
  bool addApplicationPathToACLForPersistentID(const std::string& p, const PFData& id, PFErrorRef* error) override {
    path = p;
    persistentID = id;
    return failure ? PFSetError(error, failure) : true;
  }
};

class MXKAddProcessToACLTest : public MXKACLUpdaterTest {
 protected:
  // Pumps the main run loop until the operation has finished, so the caller can read its error
  // straight away.
  std::shared_ptr<KXTOperation> run(PFData id) {
    auto op = std::make_shared<MXKAddProcessToACLForEDUIdentityOperation>(std::move(id));
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(op);
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return op->isFinished(); }));
    return op;
  }
  PFTestHome home;
};

TEST_F(MXKAddProcessToACLTest, AddsTheOwnExecutableForTheIdentitysKey) {
  auto keychain = LSKKeychainProvider::sharedProvider().keychain();
  auto identity = keychain->makeIdentityWithConfiguration(LSKIdentityConfiguration("leader: T"));
  auto id = keychain->addIdentityToAccessGroup(*identity, "com.vorel.lessonary");
  ASSERT_TRUE(id);

  // Without the managed-client primitives there is nothing to do.
  EXPECT_EQ(run(*id)->error(), nullptr);

  auto qpf = std::make_shared<RecordingQPF>();
  primitives->qpf = qpf;
  EXPECT_EQ(run(*id)->error(), nullptr);
  char self[4096];
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self);
  // readlink does not terminate the buffer, so the string is cut at the returned length; a failed
  // call (-1) gives an empty string, not a read of unset bytes.
  EXPECT_EQ(qpf->path, std::string(self, n > 0 ? n : 0));
  ASSERT_TRUE(qpf->persistentID);
  // The recorded ID is checked by what it leads to: it must find a private key with the same data
  // as the identity's own.
  auto key = keychain->privateKeyWithPersistentID(*qpf->persistentID);
  ASSERT_TRUE(key);
  EXPECT_EQ(key->dataRepresentation(), identity->privateKey()->dataRepresentation());

  qpf->failure = PFError::errorWithDomain(PFOSStatusErrorDomain, -25293);
  // The primitive's error must come out with its code unchanged.
  EXPECT_EQ(run(*id)->error()->code(), -25293);

  // The primitive would still fail with -25293 here, so getting the key error instead shows that a
  // missing key is reported in preference to it.
  auto missing = run(PFData{1, 2, 3});
  ASSERT_TRUE(missing->error());
  EXPECT_TRUE(missing->error()->isErrorWithDomainCode(MXKErrorDomain, MXKErrorCodePrivateKeyUnavailable));
}

}  // namespace
