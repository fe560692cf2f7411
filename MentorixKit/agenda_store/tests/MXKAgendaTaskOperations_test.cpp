// The daemon's agenda handlers run as the daemon runs them (on the shared
// background queue, their work on the main thread) against the one store of
// the whiteboard, over a home of their own with the real file system.
#include <gtest/gtest.h>

#include <filesystem>

#include "MentorixKit/agenda_store/MXKAgendaResultObjects.h"
#include "MentorixKit/agenda_store/MXKCreateAgendaOperation.h"
#include "MentorixKit/agenda_store/MXKDownloadAgendaOperation.h"
#include "MentorixKit/agenda_store/MXKEvictAgendaOperation.h"
#include "MentorixKit/agenda_store/MXKFetchAgendaDescriptorsOperation.h"
#include "MentorixKit/agenda_store/MXKFetchAgendasOperation.h"
#include "MentorixKit/agenda_store/MXKRenameAgendaOperation.h"
#include "MentorixKit/agenda_store/MXKResolveUbiquityContainerDifferencesOperation.h"
#include "MentorixKit/agenda_store/tests/MXKAgendaLibraryTestSupport.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "platform/foundation/testkit/PFManualTimeSource.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/lessonarykit/LSKError.h"

namespace {

// A cloud account whose availability is never told: the local source's
// first list waits for it, so the store never lists.
class MXKSilentCloudFileSystem : public MXKAgendaLibraryTestFileSystem {
 public:
  // The handler is neither kept nor called, and the token handed back has nothing to undo.
  PFCancelableRef subscribeToUbiquitousContainerChangesWithHandler(std::function<void(bool)>) override {
    return PFMakeCancelable([] {});
  }
};

// Operations start on a background queue but do their work on the main thread, so a test has to
// keep the main loop running for them to get anywhere.
class MXKAgendaTaskOperationsTest : public MXKAgendaLibraryTest {
 protected:
  // The hook is set for the whole process, and the tests give it lambdas that refer to their own
  // locals; left in place, it would outlive them.
  ~MXKAgendaTaskOperationsTest() override { MXKNimbraDrive::setDownloadHook(nullptr); }

  // The same store that the operations use, so a test sees their subscriptions in
  // descriptorUpdateRequestCount.
  std::shared_ptr<MXKAgendaStore> store() { return MXKAgendaTaskOperation::agendaStore(); }
  // A token on the whiteboard's store, held for the test, once it has listed.
  void observe() {
    // The token counts as one request for updates until the test ends, so the counts expected
    // later are one higher in tests that call this.
    tokens.push_back(store()->subscribeToDescriptorUpdates());
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return store()->descriptors().has_value(); }));
  }
  // Validates the request, queues the operation and returns at once, for tests that act while it
  // is still running.
  template <class Operation>
  std::shared_ptr<Operation> start(std::shared_ptr<KXTTaskRequest> request) {
    PFErrorRef error;
    EXPECT_TRUE(Operation::validateRequest(request, &error)) << PFVerboseDescription(error);
    auto operation = std::make_shared<Operation>(std::move(request));
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
    return operation;
  }
  // Starts the operation and runs the main loop until it finishes. Simply blocking here would hold
  // up the main thread that the operation needs.
  template <class Operation>
  std::shared_ptr<Operation> run(std::shared_ptr<KXTTaskRequest> request) {
    auto operation = start<Operation>(std::move(request));
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return operation->isFinished(); }));
    return operation;
  }
  // Zero stands for no error, so comparing with an error code also fails when the operation
  // succeeded.
  static long code(const std::shared_ptr<KXTOperation>& operation) {
    return operation->error() ? operation->error()->code() : 0;
  }
  static std::shared_ptr<MXKDownloadAgendaRequest> download(const std::string& identifier) {
    auto request = std::make_shared<MXKDownloadAgendaRequest>();
    request->setAgendaIdentifier(identifier);
    return request;
  }
};

// Takes one agenda through its handlers: a fetch from an empty library, creation, a refused second
// creation, a fetch that finds it, and a rename.
TEST_F(MXKAgendaTaskOperationsTest, CreateFetchAndRenameThroughTheStore) {
  signIn();
  auto fetchAll = std::make_shared<MXKFetchAgendasRequest>();
  // Nobody observes the library: the fetch keeps the store listing itself
  // and answers from its first list.
  auto unobserved = run<MXKFetchAgendasOperation>(fetchAll);
  EXPECT_EQ(unobserved->error(), nullptr) << PFVerboseDescription(unobserved->error());
  auto none = std::dynamic_pointer_cast<MXKFetchAgendasResultObject>(unobserved->resultObject());
  ASSERT_NE(none, nullptr);
  // An absent map and an empty one are both taken as no agendas.
  EXPECT_TRUE(none->agendasByIdentifier().value_or(std::map<std::string, MXKAgendaRef>{}).empty());

  // From here on a token is held, so that changes made by the operations can be awaited in the
  // list.
  observe();
  auto create = std::make_shared<MXKCreateAgendaRequest>();
  create->setFileName("Lesson");
  auto created = run<MXKCreateAgendaOperation>(create);
  ASSERT_EQ(created->error(), nullptr) << PFVerboseDescription(created->error());
  auto descriptor = std::dynamic_pointer_cast<MXKCreateAgendaResultObject>(created->resultObject());
  ASSERT_TRUE(descriptor && descriptor->shallowAgendaDescriptor());
  const std::string identifier = descriptor->shallowAgendaDescriptor()->agendaIdentifier();
  ASSERT_TRUE(waitForNames(store(), {"Lesson"}));

  // The same request once more, so the name "Lesson" is now taken.
  auto taken = run<MXKCreateAgendaOperation>(create);
  EXPECT_EQ(code(taken), MXKErrorCodeFileNameExists);

  auto fetched = run<MXKFetchAgendasOperation>(fetchAll);
  auto agendas = std::dynamic_pointer_cast<MXKFetchAgendasResultObject>(fetched->resultObject());
  ASSERT_TRUE(agendas && agendas->agendasByIdentifier());
  EXPECT_EQ(agendas->agendasByIdentifier()->count(identifier), 1u);

  auto rename = std::make_shared<MXKRenameAgendaRequest>();
  rename->setAgendaIdentifier(identifier);
  rename->setName("Renamed");
  auto renamed = run<MXKRenameAgendaOperation>(rename);
  auto answer = std::dynamic_pointer_cast<MXKRenameAgendaResultObject>(renamed->resultObject());
  ASSERT_TRUE(answer) << PFVerboseDescription(renamed->error());
  EXPECT_EQ(answer->agendaIdentifier(), identifier) << "a rename keeps the document's identity";
  EXPECT_TRUE(waitForNames(store(), {"Renamed"}));

  // The request can be changed and used again because the operation that held it has finished.
  rename->setAgendaIdentifier("AgendaDocument-none");
  EXPECT_EQ(code(run<MXKRenameAgendaOperation>(rename)), MXKErrorCodeFileNotFound);
}

// A cancel while the move is under way ends the operation at once; the
// move completes all the same and its answer is dropped. The move is held
// until the cancel has landed, so the cancel always comes mid-way.
TEST_F(MXKAgendaTaskOperationsTest, ACancelledRenameEndsOnceWithTheCancelAndTheMoveGoesOn) {
  // The package exists before observation starts, so its identifier can be read from the first
  // list.
  makePackage(localFolder(), "Before");
  observe();
  ASSERT_TRUE(waitForNames(store(), {"Before"}));
  auto rename = std::make_shared<MXKRenameAgendaRequest>();
  rename->setAgendaIdentifier(identifierNamed(store(), "Before"));
  rename->setName("After");
  // Set before the operation starts; otherwise the move could be over before the cancel and the
  // test would prove nothing.
  fs->holdMoves = true;
  auto operation = start<MXKRenameAgendaOperation>(rename);
  // Counts every finish event, since a second one would tell the client twice that the task ended.
  int ends = 0;
  // Adding the handler after the start is early enough, because the held move keeps the operation
  // from finishing.
  operation->addTargetSelectorForOperationEvents(nullptr, [&](const std::shared_ptr<KXTOperation>&) { ++ends; },
                                                 KXTOperationEventFinished);
  // Waits for the move itself and not merely for the operation to run, so the cancel lands after
  // the file work has been handed over.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return fs->heldMoves.size() == 1; })) << "the move starts";
  EXPECT_TRUE(operation->isExecuting());
  operation->cancel();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return operation->isFinished(); }));
  EXPECT_EQ(code(operation), KXTErrorCancelled);
  EXPECT_EQ(ends, 1);

  // Lets the move finish after the operation has ended, so its late success meets an operation
  // that already has its answer.
  fs->releaseHeldMoves();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return fs->finishedHeldMoves == 1; }));
  EXPECT_TRUE(waitForNames(store(), {"After"})) << "the move is not stopped";
  EXPECT_EQ(ends, 1) << "the move's answer ends nothing again";
  EXPECT_EQ(code(operation), KXTErrorCancelled);
  // The rename did happen on disk, yet the operation keeps the cancel as its only outcome and
  // gains no result.
  EXPECT_EQ(operation->resultObject(), nullptr);
}

TEST_F(MXKAgendaTaskOperationsTest, AFetchOfOnlyUnreadablePackagesFails) {
  const PFURL url = makePackage(localFolder(), "Broken");
  std::filesystem::remove(url.path() + "/Agenda.plist");
  // The folder keeps its name and extension, so it is still listed as a package; only reading its
  // content can fail.
  std::ofstream(url.path() + "/Agenda.plist") << "not a property list";
  observe();
  ASSERT_TRUE(waitForNames(store(), {"Broken"}));
  // The only agenda in the library is the broken one, so the fetch has nothing to return beside
  // the error.
  auto fetched = run<MXKFetchAgendasOperation>(std::make_shared<MXKFetchAgendasRequest>());
  EXPECT_NE(fetched->error(), nullptr) << "a broken document is no empty success";
  EXPECT_EQ(fetched->resultObject(), nullptr);
}

// Descriptors are made from the URLs given, so no token is held here and no listing is waited for.
TEST_F(MXKAgendaTaskOperationsTest, DescriptorsOnlyForURLsThatAreAgendas) {
  const PFURL package = makePackage(localFolder(), "Kept");
  const PFURL missing = PFURL::fileURLWithPath(localFolder() + "/Missing.lessonagenda", true);
  auto request = std::make_shared<MXKFetchAgendaDescriptorsRequest>();
  // One package on disk and one path where nothing exists; the missing one is left out of the
  // answer without failing the whole request.
  request->setURLs(std::set<PFURL>{package, missing});
  auto fetched = run<MXKFetchAgendaDescriptorsOperation>(request);
  auto result = std::dynamic_pointer_cast<MXKFetchAgendaDescriptorsResultObject>(fetched->resultObject());
  ASSERT_TRUE(result && result->descriptorsByURL());
  ASSERT_EQ(result->descriptorsByURL()->size(), 1u) << "without anybody observing the library";
  EXPECT_EQ(result->descriptorsByURL()->begin()->first, package);

  // An empty set of URLs gives a map that is present but empty, so a client can tell it from a
  // missing answer.
  request->setURLs(std::set<PFURL>{});
  result = std::dynamic_pointer_cast<MXKFetchAgendaDescriptorsResultObject>(
      run<MXKFetchAgendaDescriptorsOperation>(request)->resultObject());
  ASSERT_TRUE(result && result->descriptorsByURL());
  EXPECT_TRUE(result->descriptorsByURL()->empty());
}

// A cloud agenda that is not here: the download waits for the store's first
// list on its own, reports the percentages the drive reaches, truncated,
// and ends once the agenda is listed as downloaded.
TEST_F(MXKAgendaTaskOperationsTest, ADownloadFollowsTheDriveUntilTheAgendaIsHere) {
  signIn();
  const PFURL url = makePackage(cloudFolder(), "Remote");
  // The files are really in the folder; only the drive's mark says that the agenda has yet to be
  // downloaded.
  ASSERT_TRUE(MXKNimbraDrive::setStatusOfItem(url.path(), MXKNimbraDrive::ItemStatus::NotDownloaded));
  std::string handed;
  // The hook just notes the path it was given. From then on the test plays the drive and sets each
  // state by hand.
  MXKNimbraDrive::setDownloadHook([&](const std::string& path) { handed = path; });
  std::string identifier;
  {
    // A store of its own finds out the identifier, and its token ends with this block. The shared
    // store thus stays unobserved, and the operation has to ask for the listing itself.
    auto probe = std::make_shared<MXKAgendaStore>();
    auto token = probe->subscribeToDescriptorUpdates();
    ASSERT_TRUE(waitForNames(probe, {"Remote"}));
    identifier = identifierNamed(probe, "Remote");
  }
  auto operation = start<MXKDownloadAgendaOperation>(download(identifier));
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return !handed.empty(); })) << "the start reaches the drive";
  EXPECT_EQ(handed, url.path());
  EXPECT_EQ(operation->totalUnitCount(), 100);
  EXPECT_EQ(operation->completedUnitCount(), 0);
  // The one request is the operation's own, held for as long as it follows the download.
  EXPECT_EQ(store()->descriptorUpdateRequestCount(), 1);

  // 37.9 has to show as 37. Rounding would give 38, and the wait below would never be met.
  ASSERT_TRUE(MXKNimbraDrive::setDownloadingItem(url.path(), 37.9));
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return operation->completedUnitCount() == 37; }));
  EXPECT_FALSE(operation->isFinished());
  // Reaching the current state is what ends the operation; at 37 percent it was still running.
  ASSERT_TRUE(MXKNimbraDrive::setStatusOfItem(url.path(), MXKNimbraDrive::ItemStatus::Current));
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return operation->isFinished(); }));
  EXPECT_EQ(operation->error(), nullptr) << PFVerboseDescription(operation->error());
  EXPECT_EQ(operation->completedUnitCount(), 100);
  EXPECT_EQ(store()->descriptorUpdateRequestCount(), 0) << "the store's listing is given back";
}

// An agenda in the local folder needs no drive, so its download is complete as soon as it is
// found, with full progress. An identifier not in the list fails for download and eviction alike.
TEST_F(MXKAgendaTaskOperationsTest, ADownloadOfAnAgendaHereEndsAtOnceAndUnknownOnesFail) {
  makePackage(localFolder(), "Local");
  observe();
  ASSERT_TRUE(waitForNames(store(), {"Local"}));
  auto local = run<MXKDownloadAgendaOperation>(download(identifierNamed(store(), "Local")));
  EXPECT_EQ(local->error(), nullptr) << PFVerboseDescription(local->error());
  EXPECT_EQ(local->completedUnitCount(), 100);
  EXPECT_EQ(code(run<MXKDownloadAgendaOperation>(download("AgendaDocument-none"))), MXKErrorCodeFileNotFound);
  auto evict = std::make_shared<MXKEvictAgendaRequest>();
  evict->setAgendaIdentifier("AgendaDocument-none");
  EXPECT_EQ(code(run<MXKEvictAgendaOperation>(evict)), MXKErrorCodeFileNotFound);
}

TEST_F(MXKAgendaTaskOperationsTest, CancellingADownloadEndsItAndGivesTheListingBack) {
  signIn();
  const PFURL url = makePackage(cloudFolder(), "Remote");
  ASSERT_TRUE(MXKNimbraDrive::setStatusOfItem(url.path(), MXKNimbraDrive::ItemStatus::NotDownloaded));
  bool handed = false;
  // Marks the moment the download reaches the drive, so that the cancel comes while it is under
  // way.
  MXKNimbraDrive::setDownloadHook([&](const std::string&) { handed = true; });
  observe();
  ASSERT_TRUE(waitForNames(store(), {"Remote"}));
  auto operation = start<MXKDownloadAgendaOperation>(download(identifierNamed(store(), "Remote")));
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return handed; }));
  // One request belongs to observe() and one to the operation. After the cancel only the first may
  // remain.
  EXPECT_EQ(store()->descriptorUpdateRequestCount(), 2);
  operation->cancel();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return operation->isFinished(); }));
  EXPECT_EQ(code(operation), KXTErrorCancelled);
  EXPECT_EQ(store()->descriptorUpdateRequestCount(), 1);
  // The drive finishes all the same; nothing reaches the ended operation.
  ASSERT_TRUE(MXKNimbraDrive::setStatusOfItem(url.path(), MXKNimbraDrive::ItemStatus::Current));
  // Runs everything still pending, so that a late answer from the drive would have its chance to
  // change the outcome.
  EXPECT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(code(operation), KXTErrorCancelled);
}

TEST_F(MXKAgendaTaskOperationsTest, EvictionMarksACloudAgendaNotDownloaded) {
  signIn();
  const PFURL url = makePackage(cloudFolder(), "Remote");
  observe();
  ASSERT_TRUE(waitForNames(store(), {"Remote"}));
  auto evict = std::make_shared<MXKEvictAgendaRequest>();
  evict->setAgendaIdentifier(identifierNamed(store(), "Remote"));
  // Eviction answers with neither an error nor a result object, so its effect is read from the
  // drive's status of the item.
  auto evicted = run<MXKEvictAgendaOperation>(evict);
  EXPECT_EQ(evicted->error(), nullptr) << PFVerboseDescription(evicted->error());
  EXPECT_EQ(evicted->resultObject(), nullptr);
  EXPECT_EQ(MXKNimbraDrive::statusOfItem(url.path()), MXKNimbraDrive::ItemStatus::NotDownloaded);
}

// Sets up the store so that its first list never comes, with a clock moved by hand, so that the
// time-outs can be tested without waiting for them.
class MXKAgendaDownloadWithoutListingTest : public MXKAgendaTaskOperationsTest {
 protected:
  MXKAgendaDownloadWithoutListingTest() {
    // The base fixtures have already set up their own primitives; this call puts the silent file
    // system in their place, in the eighth position. Both members below are initialised before
    // this body runs, so the pointer is ready.
    MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>(
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, silent, nullptr, nullptr, nullptr));
  }
  std::shared_ptr<MXKSilentCloudFileSystem> silent = std::make_shared<MXKSilentCloudFileSystem>();
  // Time stands still until a test advances it, so the moment just before a limit can be checked
  // exactly.
  PFScopedManualClock clock;
};

TEST_F(MXKAgendaDownloadWithoutListingTest, AListingThatNeverComesEndsWith51AfterTheTimeOut) {
  auto operation = start<MXKDownloadAgendaOperation>(download("AgendaDocument-1"));
  // The clock may move only once the operation runs and has asked for the listing; time passed
  // earlier would not count towards its wait.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return operation->isExecuting() && store()->descriptorUpdateRequestCount() == 1; }));
  // One unit short of the limit. The advance by 1 further down brings the sum to exactly the
  // limit, so the two checks enclose the moment of expiry.
  clock.advance(kMXKDownloadAgendaFirstListingTimeout - 1);
  EXPECT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_FALSE(operation->isFinished()) << "still waiting for the first list";
  clock.advance(1);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return operation->isFinished(); }));
  EXPECT_EQ(code(operation), MXKErrorCodeAgendaStoreNotObserving);
  // The time-out path has to give its listing back just as success and cancel do.
  EXPECT_EQ(store()->descriptorUpdateRequestCount(), 0);
}

// The fetch and the rename share one limit of their own, separate from the download's, and are
// tested side by side.
TEST_F(MXKAgendaDownloadWithoutListingTest, ListedLibraryHandlersEndWith51WhenNoListComes) {
  auto fetch = start<MXKFetchAgendasOperation>(std::make_shared<MXKFetchAgendasRequest>());
  auto rename = std::make_shared<MXKRenameAgendaRequest>();
  rename->setAgendaIdentifier("AgendaDocument-1");
  // The name is valid and the identifier is in no list. The error must still speak of not
  // observing and not of a missing file, because there was never a list to search.
  rename->setName("Week 2");
  auto renaming = start<MXKRenameAgendaOperation>(rename);
  // Each operation asks for the listing itself, so a count of 2 shows that both are waiting before
  // the clock moves.
  ASSERT_TRUE(PFRunMainLoopUntil(
      [&] { return fetch->isExecuting() && renaming->isExecuting() && store()->descriptorUpdateRequestCount() == 2; }));
  clock.advance(kMXKAgendaFirstListingTimeout - 1);
  EXPECT_TRUE(PFRunMainLoopUntilIdle());
  // False only if neither has finished, so one operation ending early is enough to fail.
  EXPECT_FALSE(fetch->isFinished() || renaming->isFinished()) << "still waiting for the first list";
  clock.advance(1);
  // The single last step has to end both, each with its own error.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return fetch->isFinished() && renaming->isFinished(); }));
  EXPECT_EQ(code(fetch), MXKErrorCodeAgendaStoreNotObserving);
  EXPECT_EQ(code(renaming), MXKErrorCodeAgendaStoreNotObserving);
}

// Needs no fixture, because the comparison is a static function of two optional URLs and touches
// no store or file.
TEST(MXKResolveUbiquityContainerDifferencesTest, ContainersAgreeOnlyAsTheSameStandardisedURL) {
  const auto url = [](const char* text) { return PFURL::URLWithString(text); };
  struct Case {
    const char* name;
    std::optional<PFURL> daemon, client;
    bool agree;
  } cases[] = {
      {"both absent", std::nullopt, std::nullopt, true},
      {"the same URL", url("file:///c/Docs/"), url("file:///c/Docs/"), true},
      {"dot segments resolved", url("file:///c/Docs/"), url("file:///c/x/../Docs/./"), true},
      {"a trailing slash differs", url("file:///c/Docs/"), url("file:///c/Docs"), false},
      {"another folder", url("file:///c/Docs/"), url("file:///d/Docs/"), false},
      {"client without a URL", url("file:///c/Docs/"), std::nullopt, false},
      {"daemon without a container", std::nullopt, url("file:///c/Docs/"), false},
  };
  for (const auto& test : cases) {
    // Adds the row's name to a failure message, since all rows share the one check below.
    SCOPED_TRACE(test.name);
    EXPECT_EQ(MXKResolveUbiquityContainerDifferencesOperation::containersAgree(test.daemon, test.client), test.agree);
  }
}

}  // namespace
