// The progress-context commands: against the process's daemon, whose
// progress-context handlers answer (the syncing setting, the context trees
// of the data store, provider services registered in the test home), and
// against a stand-in daemon for what each command line sends and for the
// streamed notifications.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/apps_sharing/MXKFetchPrintableGradekitContextProviderServicesOperation.h"
#include "MentorixKit/apps_sharing/MXKGradekitPayloads.h"
#include "MentorixKit/apps_sharing/MXKObserveGradekitDataStoreOperation.h"
#include "MentorixKit/protocol/MXKSharingRequests.h"
#include "MentorixKit/tool/tests/MXKToolFakeDaemon.h"
#include "platform/foundation/PFJSON.h"
#include "platform/gradekit/GKTDataStore.h"
#include "platform/gradekit/testing/GKTFakeContextProvider.h"

namespace {

using Strings = std::vector<std::string>;

// Runs "mxk gk" command lines against two kinds of daemon. The fixture's own run goes to the
// process's daemon, so those tests compare the printed text with what GKTDataStore holds: SetUp
// fills the store with one small tree and TearDown takes it out again. The other tests make an
// MXKFakeDaemon, register a handler per request class name, run a line and then look at the
// requests received or the text printed. A refused command line ends with status 2, an error from
// the daemon with status 1. The store is shared by the whole process, so contexts added here have
// to be removed again.
constexpr const char* kTreeApp = "com.example.maths";

class MXKGradekitCommandsTest : public MXKToolTest {
 protected:
  // The base fixture goes first, then the app's tree is replaced in one call. The empty path is
  // the root, and each further path element is one level down. Geometry is handed over before
  // Algebra, so a listing with Algebra first cannot come from insertion order.
  void SetUp() override {
    MXKToolTest::SetUp();
    // Maths > Algebra > Lesson 1, and Maths > Geometry.
    ASSERT_TRUE(GKTDataStore::shared()->replaceContextsOfAppBelowPath(
        kTreeApp, {},
        {GKTFakeContextProvider::context({}, "Maths", 0), GKTFakeContextProvider::context({"geo"}, "Geometry", 2),
         GKTFakeContextProvider::context({"alg"}, "Algebra", 1),
         GKTFakeContextProvider::context({"alg", "l1"}, "Lesson 1", 0)},
        nullptr));
  }
  // Clears kTreeApp alone. A test that stores contexts of another app has to remove them itself,
  // as the provider test does in its last lines.
  void TearDown() override { GKTDataStore::shared()->removeContextsOfApp(kTreeApp); }

  // For command lines the tool turns down before doing anything. rfind from position 0 can match
  // nowhere but at the start, so this is a starts-with check: the message must be the first line
  // on the error output, and what follows it is left open.
  static void expectRefused(const MXKToolRun& run, const std::string& message) {
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.standardOutput, "");
    EXPECT_EQ(run.standardError.rfind(message + "\n", 0), 0u) << run.standardError;
  }
};

}  // namespace

TEST_F(MXKGradekitCommandsTest, SyncingStateIsSetByWordAndReadBackAsJSON) {
  // The order of the words matters: the last one leaves syncing enabled, which is the state the
  // check after the refusals expects to find. The mixed spellings show that case is ignored.
  for (const auto& [word, expected] : {std::pair{"Enabled", "{\"SyncingEnabled\":true}\n"},
                                       std::pair{"disabled", "{\"SyncingEnabled\":false}\n"},
                                       std::pair{"ENABLED", "{\"SyncingEnabled\":true}\n"}}) {
    SCOPED_TRACE(word);
    auto set = run({"mxk", "gk", "scss", word});
    EXPECT_EQ(set.status, 0) << set.standardError;
    EXPECT_EQ(set.standardOutput, "");
    // The long command name here and "fcss" further down read the same setting. The surplus
    // argument must not cause a refusal, unlike surplus words after "scss".
    auto fetched = run({"mxk", "gk", "fetchContextSyncingState", "ignored"});
    EXPECT_EQ(fetched.status, 0) << fetched.standardError;
    EXPECT_EQ(fetched.standardOutput, expected);
  }
  // An unknown word, no word and two words get the same message, so the command wants exactly one
  // word that it knows.
  for (const Strings& line : {Strings{"mxk", "gk", "scss", "on"}, Strings{"mxk", "gk", "scss"},
                              Strings{"mxk", "gk", "scss", "enabled", "disabled"}}) {
    SCOPED_TRACE(testing::PrintToString(line));
    expectRefused(run(line), "Must provide the requested syncing state (enabled | disabled)");
  }
  // Refusals changed nothing.
  EXPECT_EQ(run({"mxk", "gk", "fcss"}).standardOutput, "{\"SyncingEnabled\":true}\n");
}

TEST_F(MXKGradekitCommandsTest, DeepLinkTreePrintsTitlesIdentifiersDepthsAndJSON) {
  // The whole tree, depth first, by title.
  auto whole = run({"mxk", "gk", "fdlt"});
  EXPECT_EQ(whole.status, 0) << whole.standardError;
  // The root has no marker, and each level below it adds one "+--". Lesson 1 is on the third level
  // and so has two.
  EXPECT_EQ(whole.standardOutput, "Maths\n+-- Algebra\n+--+-- Lesson 1\n+-- Geometry\n");

  auto identifiers = run({"mxk", "gk", "fetchDeepLinkTree", "-i"});
  EXPECT_EQ(identifiers.status, 0) << identifiers.standardError;
  // The root was stored with an empty path and still shows an identifier, "main". The other lines
  // show the last element of their path.
  EXPECT_EQ(identifiers.standardOutput, "main\n+-- alg\n+--+-- l1\n+-- geo\n");

  // One number limits the levels; with more arguments it does not.
  EXPECT_EQ(run({"mxk", "gk", "fdlt", "1"}).standardOutput, "Maths\n");
  // An option does not count as a further argument: "2 -i" still cuts the tree after two levels
  // and drops l1. The plain word "extra" in the next check does count, and the whole tree comes
  // back.
  EXPECT_EQ(run({"mxk", "gk", "fdlt", "2", "-i"}).standardOutput, "main\n+-- alg\n+-- geo\n");
  EXPECT_EQ(run({"mxk", "gk", "fdlt", "1", "extra"}).standardOutput, whole.standardOutput);

  auto json = run({"mxk", "gk", "fdlt", "-json"});
  EXPECT_EQ(json.status, 0) << json.standardError;
  auto parsed = PFJSON::parse(json.standardOutput, 0, nullptr);
  ASSERT_TRUE(parsed) << json.standardOutput;
  // A context with children becomes a dictionary from its title to an array of them, and one
  // without becomes a bare string: Algebra is a dictionary holding "Lesson 1", Geometry just its
  // title. Parsed values are compared, so spacing in the text does not matter.
  EXPECT_EQ(*parsed, PFValue::array({PFValue::dictionary(
                         {{"Maths", PFValue::array({PFValue::dictionary({{"Algebra", PFValue::array({"Lesson 1"})}}),
                                                    "Geometry"})}})}))
      << json.standardOutput;
  // A root without children is one string in the array.
  auto leaf = run({"mxk", "gk", "fdlt", "1", "-json"});
  EXPECT_EQ(PFJSON::parse(leaf.standardOutput, 0, nullptr), PFValue::array({"Maths"})) << leaf.standardOutput;

  // Zero, a negative number and a word that is no number share one refusal, so a bad depth never
  // falls back to printing the whole tree.
  for (const auto* depth : {"0", "-3", "deep"}) {
    SCOPED_TRACE(depth);
    expectRefused(run({"mxk", "gk", "fdlt", depth}), "The max tree depth must be a positive integer");
  }
}

TEST_F(MXKGradekitCommandsTest, RequestsCarryWhatTheCommandLinesSay) {
  auto daemon = MXKFakeDaemon::make();
  // Each request is answered with an error, which is enough to end the run. The test reads what
  // was sent and does not look at the status of these runs.
  for (const auto* request : {"MXKFetchGradekitApplicationContextTreesRequest",
                              "MXKGradekitUpdateDescendantsForContextRequest", "MXKObserveGradekitDataStoreRequest",
                              "MXKFetchPrintableGradekitContextProviderServicesRequest"})
    daemon->on(request, [](MXKFakeDaemonTask& task) {
      task.endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorNoHandler));
    });
  // The newest request received. It must not be called before something was sent, since back()
  // needs a list that is not empty.
  const auto last = [&]() { return daemon->received().back(); };

  // The limit flag and the depth are separate fields. With "2 x" the depth still carries 2 while
  // the flag stays false, so a reader of the request has to look at the flag first. Options around
  // the number, as in "-i 3 -i", change neither field.
  const struct {
    Strings arguments;
    bool limit;
    std::uint64_t depth;
  } trees[] = {{{}, false, 0}, {{"2"}, true, 2}, {{"-i", "3", "-i"}, true, 3}, {{"2", "x"}, false, 2}};
  for (const auto& c : trees) {
    Strings line{"mxk", "gk", "fdlt"};
    line.insert(line.end(), c.arguments.begin(), c.arguments.end());
    daemon->run(line);
    auto request = std::dynamic_pointer_cast<MXKFetchGradekitApplicationContextTreesRequest>(last());
    ASSERT_NE(request, nullptr) << testing::PrintToString(line);
    EXPECT_EQ(request->shouldLimitFetch(), c.limit) << testing::PrintToString(line);
    EXPECT_EQ(request->fetchDepth(), c.depth) << testing::PrintToString(line);
  }

  daemon->run({"mxk", "gk", "ud"});
  auto everyone = std::dynamic_pointer_cast<MXKGradekitUpdateDescendantsForContextRequest>(last());
  ASSERT_NE(everyone, nullptr);
  // Without arguments both fields are absent, not empty: no app and no paths are named.
  EXPECT_EQ(everyone->appBundleIdentifier(), std::nullopt);
  EXPECT_EQ(everyone->contextPaths(), std::nullopt);
  daemon->run({"mxk", "gk", "update", "com.example.maths", "a/b/c", "d"});
  auto some = std::dynamic_pointer_cast<MXKGradekitUpdateDescendantsForContextRequest>(last());
  ASSERT_NE(some, nullptr);
  EXPECT_EQ(some->appBundleIdentifier(), "com.example.maths");
  // Each argument after the app is one path, split at its slashes: "a/b/c" gives three elements,
  // "d" gives one.
  EXPECT_EQ(some->contextPaths(), (std::vector<Strings>{{"a", "b", "c"}, {"d"}}));

  daemon->run({"mxk", "gk", "ob", "GKTContext"});
  auto observe = std::dynamic_pointer_cast<MXKObserveGradekitDataStoreRequest>(last());
  ASSERT_NE(observe, nullptr);
  EXPECT_EQ(observe->entityNameToObserve(), "GKTContext");
  EXPECT_TRUE(observe->handlesNotifications());

  daemon->run({"mxk", "gk", "ps"});
  auto once = std::dynamic_pointer_cast<MXKFetchPrintableGradekitContextProviderServicesRequest>(last());
  ASSERT_NE(once, nullptr);
  // The -w option switches two fields together. Without it the request neither watches nor takes
  // notifications, so a single answer ends the command.
  EXPECT_FALSE(once->watching());
  EXPECT_FALSE(once->handlesNotifications());
  daemon->run({"mxk", "gk", "ps", "-w"});
  auto watching = std::dynamic_pointer_cast<MXKFetchPrintableGradekitContextProviderServicesRequest>(last());
  ASSERT_NE(watching, nullptr);
  EXPECT_TRUE(watching->watching());
  EXPECT_TRUE(watching->handlesNotifications());

  // An observer without an entity sends nothing.
  const auto sent = daemon->received().size();
  auto refused = daemon->run({"mxk", "gk", "ob"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.standardError.find("usage: lessonary mxk gk observe [Class-Name-To-Observe]"), std::string::npos)
      << refused.standardError;
  EXPECT_EQ(daemon->received().size(), sent);
}

TEST_F(MXKGradekitCommandsTest, StreamedChangesPrintAndOtherNotificationsAreIgnored) {
  auto daemon = MXKFakeDaemon::make();
  // Notifications have to be posted before the operation ends. The unrelated one sits between two
  // real changes, so the output also shows that it does not stop the stream.
  daemon->on("MXKObserveGradekitDataStoreRequest", [](MXKFakeDaemonTask& task) {
    task.postNotificationWithName(MXKObserveGradekitDataStoreDataChangedNotificationName, {});
    task.postNotificationWithName("SomethingElse", {});
    task.postNotificationWithName(MXKObserveGradekitDataStoreDataChangedNotificationName, {});
    task.endOperationWithResultObject(nullptr);
  });
  daemon->on("MXKFetchPrintableGradekitContextProviderServicesRequest", [](MXKFakeDaemonTask& task) {
    task.postNotificationWithName(MXKFetchPrintableGradekitContextProviderServicesDidUpdateServicesNotification,
                                  {{"availableServices", "(\n    maths.provider\n)"}});
    task.postNotificationWithName("SomethingElse", {{"availableServices", "ignored"}});
    // A watch ends only when cancelled; one that ends with an answer prints it too.
    task.endOperationWithResultObject(std::make_shared<MXKFetchPrintableGradekitContextProviderServicesResultObject>());
  });
  auto observed = daemon->run({"mxk", "gk", "ob", "GKTContext"});
  EXPECT_EQ(observed.status, 0) << observed.standardError;
  // The notifications carry no user info, so the entity name in these lines is the one typed on
  // the command line.
  EXPECT_EQ(observed.standardOutput, "A GKTContext updated.\nA GKTContext updated.\n");

  auto watched = daemon->run({"mxk", "gk", "ps", "-w"});
  EXPECT_EQ(watched.status, 0) << watched.standardError;
  // Checks the start and no more, because the result object that ends the watch is printed after
  // the notification's text.
  EXPECT_EQ(watched.standardOutput.rfind("(\n    maths.provider\n)\n", 0), 0u) << watched.standardOutput;
  EXPECT_EQ(watched.standardOutput.find("ignored"), std::string::npos) << watched.standardOutput;

  // Observing lasts until the tool is interrupted: no failure.
  auto open = MXKFakeDaemon::make();
  // The handler returns without ending the task, which keeps the operation open until the
  // interrupt.
  open->on("MXKObserveGradekitDataStoreRequest", [](MXKFakeDaemonTask&) {});
  auto interrupted = open->run({"mxk", "gk", "ob", "GKTContext"}, [&](LSKToolHost& host) {
    // Waiting for the request makes the interrupt hit an open stream and not a tool that is still
    // starting up.
    if (open->received().empty()) return false;
    host.interrupt();
    return true;
  });
  EXPECT_EQ(interrupted.status, 0) << interrupted.standardError;
  EXPECT_EQ(interrupted.standardError, "");
}

TEST_F(MXKGradekitCommandsTest, ProvidersAreListedAndUpdatedThroughTheDaemon) {
  auto provider = std::make_shared<GKTFakeContextProvider>();
  provider->tree = {GKTFakeContextProvider::context({}, "Reader", 0),
                    GKTFakeContextProvider::context({"ch1"}, "Chapter 1", 0)};
  PFErrorRef error;
  // Registers the provider under the name "reader", which the listing below shows as
  // "reader.provider". The host stays in place until invalidate() at the end of the test.
  auto host = GKTContextProviderHost::hostWithDescription(
      GKTFakeContextProvider::description("reader", "com.example.reader"), provider, &error);
  ASSERT_NE(host, nullptr) << PFVerboseDescription(error);

  auto listed = run({"mxk", "gk", "providers"});
  EXPECT_EQ(listed.status, 0) << listed.standardError;
  EXPECT_NE(listed.standardOutput.find("reader.provider"), std::string::npos) << listed.standardOutput;

  // The provider's answer fills the daemon's store, and the tree shows it.
  auto updated = run({"mxk", "gk", "ud", "com.example.reader"});
  EXPECT_EQ(updated.status, 0) << updated.standardError;
  // Shows that the provider itself was asked, before the tree is read from the store.
  EXPECT_FALSE(provider->updatedPaths.empty());
  auto tree = run({"mxk", "gk", "fdlt"});
  // Searches for the part that belongs to this app, since the store also holds the Maths tree from
  // SetUp.
  EXPECT_NE(tree.standardOutput.find("Reader\n+-- Chapter 1\n"), std::string::npos) << tree.standardOutput;

  // An app without a provider is the daemon's error.
  auto unknown = run({"mxk", "gk", "ud", "com.example.none"});
  // The line is well formed, so it gets past the tool's own checks and fails with status 1, not 2.
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.standardError.rfind("Error: ", 0), 0u) << unknown.standardError;

  host->invalidate();
  GKTDataStore::shared()->removeContextsOfApp("com.example.reader");
}
