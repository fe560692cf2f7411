// The agenda library as the app follows it: an app's daemon proxy over the
// daemon's Unix socket keeps the descriptor stream open while it duplicates,
// deletes and imports agendas, downloads a cloud agenda that is not here and
// cancels a download; and a client that sees another cloud container ends
// the daemon (through the process primitives, recorded here).

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MentorixKit/agenda_model/MXKAgendaDescriptorsDelta.h"
#include "MentorixKit/agenda_model/MXKAgendaPackage.h"
#include "MentorixKit/agenda_model/MXKAvailableAgendasForMigrationUserInfo.h"
#include "MentorixKit/agenda_store/MXKAgendaRequests.h"
#include "MentorixKit/agenda_store/MXKAgendaResultObjects.h"
#include "MentorixKit/agenda_store/MXKAgendaStore.h"
#include "MentorixKit/agenda_store/MXKAgendaTaskOperation.h"
#include "MentorixKit/agenda_store/MXKObserveAgendaDescriptorsOperation.h"
#include "MentorixKit/agenda_store/MXKObserveAgendaMigrationAvailabilityOperation.h"
#include "MentorixKit/classsession/MXKLessonaryManager.h"
#include "MentorixKit/core/files/MXKFileDescriptor.h"
#include "MentorixKit/core/files/MXKFileSystemPrimitives.h"
#include "MentorixKit/core/files/MXKNimbraDrive.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/primitives/MXKConcreteProcessPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/daemon/MXKDaemon.h"
#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"
#include "MentorixKit/testing/MXKDaemonTestConfiguration.h"
#include "platform/foundation/PFDocumentIdentity.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/kestrix/KXTUnixSocketListener.h"
#include "platform/lessonarykit/transport/LSKCurrentPlatformMentorixdTransportProvider.h"

namespace {

// The initialiser is wanted for its side effect: it configures the test daemon during static
// initialisation, before a test body can ask for the shared daemon.
[[maybe_unused]] const bool kAgendaRoadDaemonConfigured = mxk_configureTestDaemon();

// Records an exit the daemon asks for instead of carrying it out, so the test process lives on to
// check the status.
class AgendaRoadProcess : public MXKConcreteProcessPrimitives {
 public:
  void exitWithStatus(int status) override { exits.push_back(status); }
  // In the order asked for; empty means that no exit was requested.
  std::vector<int> exits;
};

// Ordinary primitives apart from the process ones. process() hands out the same recorder at each
// call, so a test can read afterwards what the daemon did with it.
class AgendaRoadPrimitives : public MXKConcretePrimitives {
 public:
  std::shared_ptr<MXKProcessPrimitives> process() override { return recorded; }
  std::shared_ptr<AgendaRoadProcess> recorded = std::make_shared<AgendaRoadProcess>();
};

// The migration-availability notifications of one observation, in order:
// the names of the movable agendas, or nothing for "unavailable".
class AgendaRoadMigrationStates : public KXTTaskOperationNotificationDelegate {
 public:
  void taskOperationDidPostNotificationWithNameUserInfo(const std::shared_ptr<KXTRemoteTaskOperation>&,
                                                        const std::string& name,
                                                        const PFValue::Dictionary& userInfo) override {
    if (name == MXKAgendaMigrationUnavailableNotificationName) {
      // Kept as nullopt, which stays distinct from an offer whose list of names is empty.
      states.push_back(std::nullopt);
    } else if (name == MXKAgendaMigrationAvailableNotificationName) {
      std::vector<std::string> names;
      // User info that cannot be decoded still adds a state, with no names, so a bad payload shows
      // up as an empty list and not as a missing notification.
      if (auto available = MXKAvailableAgendasForMigrationUserInfo::initWithDictionary(userInfo))
        for (const auto& descriptor : available->agendaDescriptors()) names.push_back(descriptor->displayName());
      states.push_back(names);
    }
  }
  std::vector<std::optional<std::vector<std::string>>> states;
};

// Every descriptor delta the daemon posts for one observation.
class AgendaRoadDeltas : public KXTTaskOperationNotificationDelegate {
 public:
  void taskOperationDidPostNotificationWithNameUserInfo(const std::shared_ptr<KXTRemoteTaskOperation>&,
                                                        const std::string& name,
                                                        const PFValue::Dictionary& userInfo) override {
    if (name != MXKObserveAgendaDescriptorsNotificationName) return;
    // A payload that does not decode is dropped, so an index into deltas counts decoded deltas.
    if (auto delta = MXKAgendaDescriptorsDelta::initWithDictionary(userInfo)) deltas.push_back(delta);
  }
  // In order of arrival, which is what lets the tests address a delta by its index.
  std::vector<std::shared_ptr<MXKAgendaDescriptorsDelta>> deltas;
};

// Sorted, so that expectations do not depend on the order in which a delta lists its descriptors.
std::vector<std::string> agendaRoadNames(const std::vector<MXKAgendaDescriptorRef>& descriptors) {
  std::vector<std::string> names;
  for (const auto& descriptor : descriptors) names.push_back(descriptor->displayName());
  std::sort(names.begin(), names.end());
  return names;
}

// Runs an app's proxy and the shared daemon in one process, joined by a Unix socket and driven by
// the main run loop. The daemon's store and the agenda folders outlast a single test, so SetUp
// clears the folders and TearDown waits until no observer is left in the store.
class AgendaRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Installed before anything below goes through MXK::P() or fetches the daemon.
    MXK::setUpWithPrimitives(primitives);
    daemon = MXKDaemon::sharedDaemon();
    // remove_all accepts a folder that does not exist, so a first run needs no special case.
    for (const auto& folder : {localFolder(), cloudFolder(), importFolder()}) std::filesystem::remove_all(folder);
    // A marker left behind would carry one test's migration state into the next.
    if (auto marker = MXK::P()->fileSystem()->agendaCloudMigrationMarkerURL()) std::filesystem::remove(marker->path());
    ASSERT_TRUE(MXKNimbraDrive::writeAccount(true, PFDataFromString("teacher")));
    // The listener needs the socket's directory to exist. It is made for its owner alone (0700),
    // and the result of mkdir is not looked at: an existing directory is fine, and a real failure
    // shows when listening fails below.
    const std::string path = LSKCurrentPlatformMentorixdTransportProvider::socketPath();
    ::mkdir(path.substr(0, path.rfind('/')).c_str(), 0700);
    PFErrorRef error;
    // Each accepted connection goes to the daemon through this fixture, which the closure
    // captures; the listener must therefore be invalidated before the fixture is destroyed, as
    // TearDown does.
    listener = KXTUnixSocketListener::listenAtPath(
        path, [this](std::shared_ptr<KXTRemoteTransport> transport) { daemon->connectAdminTransport(transport); },
        &error);
    ASSERT_NE(listener, nullptr) << PFVerboseDescription(error);
    // The false asks for a proxy that is not local and so goes through the socket. The listener
    // has to be up by now.
    proxy = MXKMentorixDaemonProxy::proxyWithLessonaryAppBundleURLIsLocal(std::nullopt, false);
    ASSERT_TRUE(waitFor([&] { return proxy->currentStateName() == "Connected"; }));
  }
  void TearDown() override {
    // The hook goes first: the one set by the download test refers to a vector local to that test,
    // which no longer exists here.
    MXKNimbraDrive::setDownloadHook(nullptr);
    for (const auto& operation : open) operation->cancel();
    // A cancel takes effect in the store some time later. Waiting for a count of zero keeps this
    // test's observations out of the next test's counts, and it is done before the listener is
    // taken down.
    EXPECT_TRUE(waitFor([&] { return MXKAgendaTaskOperation::agendaStore()->descriptorUpdateRequestCount() == 0; }));
    if (listener) listener->invalidate();
  }
  // Turns the main run loop while waiting, so that the callbacks that make the condition true get
  // to run.
  bool waitFor(const std::function<bool()>& condition) { return PFRunMainLoopUntil(condition); }

  std::string localFolder() const { return PFFileManager::defaultManager().homeDirectory() + "/Documents/Lessonary"; }
  std::string cloudFolder() const { return MXKNimbraDrive::folder() + "/Documents"; }
  // Lies outside both library folders, so a package made here enters the library through an import
  // and not through a listing.
  std::string importFolder() const { return PFFileManager::defaultManager().homeDirectory() + "/agenda-road-import"; }

  // Writes an empty package into the folder, which is created when missing, and returns the
  // package's URL. A package made before observe() belongs to the first listing.
  PFURL makePackage(const std::string& folder, const std::string& name) {
    std::filesystem::create_directories(folder);
    PFErrorRef error;
    auto package = MXKAgendaPackage::emptyPackageWithError(&error);
    EXPECT_TRUE(package) << PFVerboseDescription(error);
    auto url = package->writeToDirectoryURLWithName(PFURL::fileURLWithPath(folder, true), name, &error);
    EXPECT_TRUE(url) << PFVerboseDescription(error);
    auto descriptor = MXK::P()->fileSystem()->openURLOptions(*url, 0, &error);
    EXPECT_TRUE(descriptor && descriptor->changeFlags(PFDocumentVersioningFlag, &error)) << PFVerboseDescription(error);
    return *url;
  }

  // Queues the operation and returns at once, for tests that watch or cancel it midway; perform()
  // is the form that waits for the end.
  KXTRemoteTaskOperationRef start(std::shared_ptr<KXTTaskRequest> request) {
    auto operation = proxy->operationForRequest(std::move(request));
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
    return operation;
  }
  KXTRemoteTaskOperationRef perform(std::shared_ptr<KXTTaskRequest> request) {
    auto operation = start(std::move(request));
    EXPECT_TRUE(waitFor([&] { return operation->isFinished(); }));
    return operation;
  }
  // The delegate is set before the operation is queued, since a delta posted earlier would be
  // lost. An observation does not end by itself, so it is kept in open for TearDown to cancel.
  KXTRemoteTaskOperationRef observe() {
    auto request = std::make_shared<MXKObserveAgendaDescriptorsRequest>();
    request->setHandlesNotifications(true);
    auto operation = proxy->operationForRequest(request);
    operation->setNotificationDelegate(deltas);
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
    open.push_back(operation);
    return operation;
  }
  // The next delta after the `count` already heard.
  std::shared_ptr<MXKAgendaDescriptorsDelta> deltaAfter(std::size_t count) {
    // deltaAfter(0) is the first delta and deltaAfter(2) the third, however many more have arrived
    // since. A timeout records a failure and gives an empty delta instead of null, so callers can
    // go on reading it.
    EXPECT_TRUE(waitFor([&] { return deltas->deltas.size() > count; })) << "no delta after " << count;
    return deltas->deltas.size() > count ? deltas->deltas[count] : std::make_shared<MXKAgendaDescriptorsDelta>();
  }
  // Asks the daemon's own store, reachable because it lives in this process, and not the deltas
  // received over the socket. The library must have been listed already; a name that is not found
  // fails the test and gives an empty string.
  std::string identifierOf(const std::string& name) {
    auto store = MXKAgendaTaskOperation::agendaStore();
    if (store->descriptors())
      for (const auto& descriptor : *store->descriptors())
        if (descriptor->displayName() == name) return descriptor->identifier();
    ADD_FAILURE() << "no agenda named " << name;
    return {};
  }

  std::shared_ptr<AgendaRoadPrimitives> primitives = std::make_shared<AgendaRoadPrimitives>();
  std::shared_ptr<MXKDaemon> daemon;
  std::shared_ptr<KXTUnixSocketListener> listener;
  std::shared_ptr<MXKMentorixDaemonProxy> proxy;
  std::shared_ptr<AgendaRoadDeltas> deltas = std::make_shared<AgendaRoadDeltas>();
  // Operations that may still be running when the test body ends; TearDown cancels each of them.
  std::vector<KXTRemoteTaskOperationRef> open;
};

// Takes one library through listing, duplicating, deleting and importing. The first three steps
// have fixed deltas: 0 is the listing, 1 the copy and 2 the deletion. The import's delta is
// searched for from 3 on, because others may come before it.
TEST_F(AgendaRoadTest, TheLibraryChangesArriveAsDeltas) {
  makePackage(localFolder(), "Algebra");
  makePackage(cloudFolder(), "Biology");
  observe();
  auto first = deltaAfter(0);
  EXPECT_EQ(agendaRoadNames(first->additions()), (std::vector<std::string>{"Algebra", "Biology"}));
  EXPECT_TRUE(first->updates().empty());
  EXPECT_TRUE(first->subtractions().empty());

  auto duplicate = std::make_shared<MXKDuplicateAgendasRequest>();
  duplicate->setAgendaIdentifiers(std::vector<std::string>{identifierOf("Algebra")});
  auto duplicated = perform(duplicate);
  auto copies = std::dynamic_pointer_cast<MXKDuplicateAgendasResultObject>(duplicated->resultObject());
  ASSERT_TRUE(copies && copies->duplicatedAgendaIdentifiersByOriginalIdentifiers())
      << PFVerboseDescription(duplicated->error());
  EXPECT_EQ(copies->duplicatedAgendaIdentifiersByOriginalIdentifiers()->size(), 1u);
  auto added = deltaAfter(1);
  EXPECT_EQ(agendaRoadNames(added->additions()), (std::vector<std::string>{"Algebra copy"}));

  // Looked up while the copy is still listed; after the deletion the name would no longer lead to
  // it.
  const std::string copy = identifierOf("Algebra copy");
  auto remove = std::make_shared<MXKDeleteAgendasRequest>();
  remove->setAgendaIdentifiers(std::vector<std::string>{copy});
  auto removed = perform(remove);
  EXPECT_EQ(removed->error(), nullptr) << PFVerboseDescription(removed->error());
  // A deletion answers with neither an error nor a result; what proves it is the subtraction in
  // the next delta.
  EXPECT_EQ(removed->resultObject(), nullptr);
  auto gone = deltaAfter(2);
  EXPECT_EQ(gone->subtractions(), (std::vector<std::string>{copy}));
  // Once the folder's next list no longer holds the package, the store lets
  // go of the identifier; the deleted agenda must not come back meanwhile
  // (the import's delta below shows every earlier one has arrived).
  EXPECT_TRUE(waitFor([&] { return MXKAgendaTaskOperation::agendaStore()->deletingAgendasIDs().empty(); }));

  // An import goes to the first folder (the cloud's); a name taken there
  // becomes the next free copy name.
  const PFURL outside = makePackage(importFolder(), "Biology");
  auto ingest = std::make_shared<MXKIngestAgendaRequest>();
  PFErrorRef error;
  ingest->setBookmark(MXKBookmarkURL::initWithURL(outside, &error));
  ASSERT_TRUE(ingest->bookmark()) << PFVerboseDescription(error);
  auto ingested = perform(ingest);
  auto imported = std::dynamic_pointer_cast<MXKIngestAgendaResultObject>(ingested->resultObject());
  ASSERT_TRUE(imported && imported->shallowAgendaDescriptor()) << PFVerboseDescription(ingested->error());
  std::shared_ptr<MXKAgendaDescriptorsDelta> arrived;
  // Deltas without additions are passed over, so an update or a late listing is not mistaken for
  // the import.
  ASSERT_TRUE(waitFor([&] {
    for (std::size_t index = 3; index < deltas->deltas.size(); ++index)
      if (!deltas->deltas[index]->additions().empty()) arrived = deltas->deltas[index];
    return arrived != nullptr;
  }));
  ASSERT_EQ(arrived->additions().size(), 1u);
  // The identifier in the reply and the one in the delta must agree, or a client could not find
  // the agenda it has just imported.
  EXPECT_EQ(arrived->additions().front()->identifier(), imported->shallowAgendaDescriptor()->agendaIdentifier());
  EXPECT_EQ(arrived->additions().front()->displayName(), "Biology copy");
  // The count starts at 2, the deletion's own delta, so a total of 1 means that the subtraction
  // seen there was not repeated later. The inner loops check that the copy's identifier does not
  // return as an addition or an update.
  std::size_t subtracted = 0;
  for (std::size_t index = 2; index < deltas->deltas.size(); ++index) {
    const auto& delta = deltas->deltas[index];
    subtracted += std::count(delta->subtractions().begin(), delta->subtractions().end(), copy);
    for (const auto& descriptor : delta->additions())
      EXPECT_NE(descriptor->identifier(), copy) << "the deleted agenda came back in delta " << index;
    for (const auto& descriptor : delta->updates())
      EXPECT_NE(descriptor->identifier(), copy) << "the deleted agenda changed in delta " << index;
  }
  EXPECT_EQ(subtracted, 1u) << "one deletion, one subtraction";
}

// The store's count of update requests tells the story: 1 for the observation, 2 while a download
// runs beside it, and 1 again once the download has finished or been cancelled.
TEST_F(AgendaRoadTest, ADownloadReportsItsProgressAndACancelGivesTheListingBack) {
  const PFURL remote = makePackage(cloudFolder(), "Remote");
  ASSERT_TRUE(MXKNimbraDrive::setStatusOfItem(remote.path(), MXKNimbraDrive::ItemStatus::NotDownloaded));
  std::vector<std::string> handed;
  // Records each path handed to the drive. The test then plays the drive's part itself, by setting
  // the item's progress and status.
  MXKNimbraDrive::setDownloadHook([&](const std::string& path) { handed.push_back(path); });
  auto store = MXKAgendaTaskOperation::agendaStore();
  observe();
  // Waits for the listing, without which identifierOf could not find the agenda.
  deltaAfter(0);
  ASSERT_EQ(store->descriptorUpdateRequestCount(), 1);

  auto request = std::make_shared<MXKDownloadAgendaRequest>();
  request->setAgendaIdentifier(identifierOf("Remote"));
  auto download = start(request);
  std::vector<std::int64_t> progress;
  download->addTargetSelectorForOperationEvents(
      nullptr, [&](const std::shared_ptr<KXTOperation>& operation) { progress.push_back(operation->completedUnitCount()); },
      KXTOperationEventProgressed);
  ASSERT_TRUE(waitFor([&] { return handed.size() == 1; }));
  // The total of 100 has to be in place before progress is reported, so that completed units read
  // as percent.
  ASSERT_TRUE(waitFor([&] { return download->totalUnitCount() == 100; }));
  // 37.9 percent is expected as 37 units: the fraction is cut off, where rounding would give 38.
  ASSERT_TRUE(MXKNimbraDrive::setDownloadingItem(remote.path(), 37.9));
  ASSERT_TRUE(waitFor([&] { return download->completedUnitCount() == 37; }));
  ASSERT_TRUE(MXKNimbraDrive::setStatusOfItem(remote.path(), MXKNimbraDrive::ItemStatus::Current));
  ASSERT_TRUE(waitFor([&] { return download->isFinished(); }));
  EXPECT_EQ(download->error(), nullptr) << PFVerboseDescription(download->error());
  // An event may repeat a count, so equal neighbours are folded: 0, 0, 37, 100, 100 becomes 0, 37,
  // 100.
  progress.erase(std::unique(progress.begin(), progress.end()), progress.end());
  EXPECT_EQ(progress, (std::vector<std::int64_t>{0, 37, 100}));
  EXPECT_TRUE(waitFor([&] { return store->descriptorUpdateRequestCount() == 1; }));

  // A second download, cancelled while the drive is still at it.
  ASSERT_TRUE(MXKNimbraDrive::setStatusOfItem(remote.path(), MXKNimbraDrive::ItemStatus::NotDownloaded));
  // The same request serves again, but the proxy makes a new operation from it.
  auto cancelled = start(request);
  // A second path in hand shows that the drive has the work, so the cancel below lands in the
  // middle of a download and not before its start.
  ASSERT_TRUE(waitFor([&] { return handed.size() == 2; }));
  EXPECT_EQ(store->descriptorUpdateRequestCount(), 2);
  cancelled->cancel();
  ASSERT_TRUE(waitFor([&] { return cancelled->isFinished(); }));
  ASSERT_NE(cancelled->error(), nullptr);
  EXPECT_EQ(cancelled->error()->code(), KXTErrorCancelled);
  EXPECT_TRUE(waitFor([&] { return store->descriptorUpdateRequestCount() == 1; }));
}

// The offer to move the local library to the cloud: unknown before the
// library is listed, then the movable local agenda; declining it records
// the answer, moves nothing and withdraws the offer.
TEST_F(AgendaRoadTest, TheMigrationOfferFollowsTheStoreAndIsResolvedOnce) {
  makePackage(localFolder(), "Local");
  makePackage(cloudFolder(), "Remote");
  auto states = std::make_shared<AgendaRoadMigrationStates>();
  auto request = std::make_shared<MXKObserveAgendaMigrationAvailabilityRequest>();
  request->setHandlesNotifications(true);
  auto migration = proxy->operationForRequest(request);
  migration->setNotificationDelegate(states);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(migration);
  open.push_back(migration);
  ASSERT_TRUE(waitFor([&] { return !states->states.empty(); }));
  EXPECT_EQ(states->states.front(), std::nullopt) << "nothing listed yet";
  // Watching for the offer does not itself make the store list the library; that starts with
  // observe() below, which is why the first state is "unavailable".
  EXPECT_EQ(MXKAgendaTaskOperation::agendaStore()->descriptorUpdateRequestCount(), 0);

  observe();
  ASSERT_TRUE(waitFor([&] { return states->states.size() >= 2; }));
  // The cloud agenda is not named, as it is already where the move would take it.
  EXPECT_EQ(states->states[1], (std::optional<std::vector<std::string>>{{"Local"}}));

  auto decline = std::make_shared<MXKResolveMassAgendaCloudMigrationRequest>();
  decline->setShouldMigrate(false);
  auto declined = perform(decline);
  auto answer = std::dynamic_pointer_cast<MXKResolveMassAgendaCloudMigrationResultObject>(declined->resultObject());
  ASSERT_TRUE(answer && answer->migratedAgendaIdentifiersByOriginalIdentifiers())
      << PFVerboseDescription(declined->error());
  // Declining is a success with an empty map, not an error.
  EXPECT_TRUE(answer->migratedAgendaIdentifiersByOriginalIdentifiers()->empty());
  ASSERT_TRUE(waitFor([&] { return states->states.size() >= 3; }));
  EXPECT_EQ(states->states[2], std::nullopt);
  EXPECT_TRUE(std::filesystem::exists(localFolder() + "/Local.lessonagenda")) << "nothing moved";
  // The condition is never true, so the loop turns for the whole 0.2 timeout and gives an unwanted
  // fourth state the chance to arrive.
  PFRunMainLoopUntil([] { return false; }, 0.2);
  EXPECT_EQ(states->states.size(), 3u) << "equal statuses in a row are told once";
}

TEST_F(AgendaRoadTest, AnotherCloudContainerEndsTheDaemon) {
  // The client names the daemon's own container first, which must end without an error and without
  // an exit.
  auto same = std::make_shared<MXKResolveUbiquityContainerDifferencesRequest>();
  same->setUbiquityContainerURL(MXK::P()->fileSystem()->ubiquityContainerURL());
  auto agreed = perform(same);
  EXPECT_EQ(agreed->error(), nullptr) << PFVerboseDescription(agreed->error());
  EXPECT_TRUE(primitives->recorded->exits.empty());

  auto other = std::make_shared<MXKResolveUbiquityContainerDifferencesRequest>();
  other->setUbiquityContainerURL(PFURL::fileURLWithPath("/elsewhere/Container", true));
  // Started without waiting for its end: what is awaited is the recorded exit, not an answer.
  // TearDown cancels the operation.
  auto differing = start(other);
  open.push_back(differing);
  ASSERT_TRUE(waitFor([&] { return !primitives->recorded->exits.empty(); }));
  EXPECT_EQ(primitives->recorded->exits, (std::vector<int>{0}));
}

}  // namespace
