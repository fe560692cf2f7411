// The one-machine folder: the shared scenario, then what only a folder of
// files shared by processes has to survive (publishers that died, damaged
// files, a folder that cannot be made, a port already taken).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFPath.h"
#include "platform/kestrix/KXTTCPListener.h"
#include "platform/lessonarykit/LSKLogStateHandler.h"
#include "platform/lessonarykit/discovery/LSKDiscoveryFile.h"
#include "platform/lessonarykit/discovery/LSKFileDiscoveryBackend.h"
#include "platform/lessonarykit/discovery/LSKTXTRecord.h"
#include "LSKDiscoveryScenario.h"

using namespace lsk_discovery_test;

namespace {

// Cleans up before use instead of after, so an interrupted run does no harm to the next. Returns a
// path only and creates nothing. Each test needs a name of its own, because a second call with the
// same name deletes what the first user put there.
std::string freshFolder(const std::string& name) {
  const std::string folder = PFPathByAppendingComponent(PFHomeDirectory(), name);
  (void)PFFileManager::defaultManager().removeItemAtPath(folder);  // what an earlier run left, if anything
  return folder;
}

// A publication file written by hand; `fd` >= 0 keeps it held as a live
// publisher would.
int writePublication(const LSKFileDiscoveryBackend& backend, const std::string& name, bool hold) {
  LSKDiscoveryFileRecord record;
  record.service = {name, LSKClassSessionServiceType, "local."};
  record.resolved = {"localhost", {"127.0.0.1"}, 4242, *LSKTXTRecord::dataFromDictionary({})};
  EXPECT_TRUE(PFFileManager::defaultManager().createDirectoryAtPath(backend.folder(), true, 0700));
  // Asking the backend for the path puts the file where a real publication of this service would
  // be.
  const std::string path = backend.pathForService(record.service);
  EXPECT_TRUE(PFFileManager::defaultManager().writeDataAtomically(*record.encode(), path, 0600));
  // A file without a lock is what a dead publisher leaves behind; -1 tells the caller there is
  // nothing to close.
  if (!hold) return -1;
  // Opened only after the write, because the lock belongs to the open file and not to the path:
  // replacing the file afterwards would leave the new one unlocked. O_CLOEXEC keeps the lock from
  // passing to a program started later. The caller must keep the descriptor open as long as the
  // publisher is meant to live, and then close it.
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  return fd;
}

// Starts browsing on construction. The delegate is set before the search begins, so the first find
// is not missed.
struct Browsing {
  std::shared_ptr<BrowserRecorder> delegate = std::make_shared<BrowserRecorder>();
  std::shared_ptr<LSKNetServiceBrowser> browser;
  explicit Browsing(std::shared_ptr<LSKDiscoveryBackend> backend) : browser(std::make_shared<LSKNetServiceBrowser>(backend)) {
    browser->setDelegate(delegate);
    browser->searchForServicesOfTypeInDomain(LSKClassSessionServiceType, "");
  }
};

}  // namespace

TEST(LSKFileDiscovery, Scenario) {
  // Fetched once and given to two backends, so the two clients share nothing but the folder, as
  // two processes would. A second freshFolder call would delete it.
  const std::string folder = freshFolder("shared-discovery");
  runDiscoveryScenario(std::make_shared<LSKFileDiscoveryBackend>(folder),
                       std::make_shared<LSKFileDiscoveryBackend>(folder), 5);
  auto left = PFFileManager::defaultManager().contentsOfDirectoryAtPath(folder, true);
  ASSERT_TRUE(left);
  EXPECT_TRUE(left->empty()) << "every stopped publication removes its file";
}

TEST(LSKFileDiscovery, TheFolderComesFromTheSettingOrTheHome) {
  // Cleared first, since the environment the tests run in may already set it.
  unsetenv(LSKFileDiscoveryBackend::kFolderEnvironmentVariable);
  EXPECT_EQ(LSKFileDiscoveryBackend::defaultFolder(), PFHomeDirectory() + "/run/discovery");
  // Doubled and trailing slashes are removed, so different spellings of one folder give the same
  // path.
  setenv(LSKFileDiscoveryBackend::kFolderEnvironmentVariable, "/tmp/shared//class/", 1);
  EXPECT_EQ(LSKFileDiscoveryBackend::defaultFolder(), "/tmp/shared/class");
  // An empty setting counts as none and falls back to the home folder.
  setenv(LSKFileDiscoveryBackend::kFolderEnvironmentVariable, "", 1);
  EXPECT_EQ(LSKFileDiscoveryBackend::defaultFolder(), PFHomeDirectory() + "/run/discovery");
  unsetenv(LSKFileDiscoveryBackend::kFolderEnvironmentVariable);
}

// A publisher that ends without removing its file (a crash): the file no
// longer counts once its lock is free, and its name can be taken again.
TEST(LSKFileDiscovery, APublisherThatDiedIsGoneAndItsNameIsFree) {
  auto backend = std::make_shared<LSKFileDiscoveryBackend>(freshFolder("died"));
  const int held = writePublication(*backend, "Crashed Class", true);
  writePublication(*backend, "Long Gone Class", false);
  Browsing browsing(backend);
  ASSERT_TRUE(waitFor([&] { return browsing.delegate->present.count("Crashed Class") > 0; }));
  // Means something only after the held class has appeared: before that the folder might not have
  // been read at all.
  EXPECT_EQ(browsing.delegate->present.count("Long Gone Class"), 0u);

  ::close(held);  // what the end of the publishing process does
  // The test removes no file here; closing the descriptor frees the lock, and that alone must make
  // the class disappear.
  ASSERT_TRUE(waitFor([&] { return browsing.delegate->present.empty(); }));

  auto delegate = std::make_shared<ServiceRecorder>();
  auto service = std::make_shared<LSKNetService>("", LSKClassSessionServiceType, "Crashed Class", 4000, backend);
  service->setDelegate(delegate);
  // Renaming is barred on purpose: otherwise a leftover file that still blocked the name would go
  // unnoticed, as the service would publish as "Crashed Class #2".
  service->publishWithOptions(LSKNetServiceNoAutoRename);
  ASSERT_TRUE(waitFor([&] { return delegate->published > 0 || !delegate->failures.empty(); }));
  EXPECT_TRUE(delegate->failures.empty()) << describe(delegate->failures.at(0));
  EXPECT_EQ(service->name(), "Crashed Class");
  ASSERT_TRUE(waitFor([&] { return browsing.delegate->present.count("Crashed Class") > 0; }));
}

TEST(LSKFileDiscovery, DamagedFilesAreLeftOutAndLogged) {
  auto backend = std::make_shared<LSKFileDiscoveryBackend>(freshFolder("damaged"));
  // Has to exist before browsing starts, or the messages about the damaged files would be missed.
  PFLogCapture capture(PFLogLevel::Error);
  auto& files = PFFileManager::defaultManager();
  EXPECT_TRUE(files.createDirectoryAtPath(backend->folder(), true, 0700));
  // Held, so only the content can be wrong.
  std::vector<int> held;
  for (const char* text : {"not json", "{\"version\": 2}", "[]"}) {
    // The count of descriptors held so far numbers the files, giving bad-0, bad-1 and bad-2.
    const std::string path = PFPathByAppendingComponent(backend->folder(), PFFormat("bad-%d.service", int(held.size())));
    ASSERT_TRUE(files.writeDataAtomically(PFDataFromString(text), path, 0600));
    held.push_back(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_EQ(::flock(held.back(), LOCK_EX | LOCK_NB), 0);
  }
  held.push_back(writePublication(*backend, "Good Class", true));
  std::size_t expectedLogs = 3;
  // Giving a file to another user needs root, so for other users this part is skipped and three
  // messages are expected instead of four. The chown comes after the lock and leaves it in place,
  // so ownership is the only thing wrong with the file.
  if (::geteuid() == 0) {
    // A well-formed, live file of another user is not taken for a class either.
    held.push_back(writePublication(*backend, "Foreign Class", true));
    LSKServiceIdentity foreign{"Foreign Class", LSKClassSessionServiceType, "local."};
    ASSERT_EQ(::chown(backend->pathForService(foreign).c_str(), 65534, 65534), 0);
    ++expectedLogs;
  }

  Browsing browsing(backend);
  ASSERT_TRUE(waitFor([&] { return browsing.delegate->present.count("Good Class") > 0; }));
  EXPECT_EQ(browsing.delegate->present.size(), 1u);
  std::size_t logged = 0;
  for (const auto& record : capture.records())
    logged += record.message.find("Ignoring the unreadable discovery file") != std::string::npos;
  // An exact count: each bad file has to be reported, and reported once, even if the folder is
  // read again before this point.
  EXPECT_EQ(logged, expectedLogs);
  for (int fd : held) ::close(fd);
}

// Failures reach the delegate, the log and the state dump.
TEST(LSKFileDiscovery, PublishFailuresAreReportedNeverSilent) {
  // The folder cannot be made: a file stands where it should be.
  const std::string blocked = freshFolder("blocked");
  ASSERT_TRUE(PFFileManager::defaultManager().writeDataAtomically(PFDataFromString("x"), blocked, 0600));
  // The parent of this folder is the plain file just written, so creating the folder must fail.
  auto backend = std::make_shared<LSKFileDiscoveryBackend>(blocked + "/discovery");
  // The service below is made without a backend of its own, so the shared one has to be set first.
  LSKDiscoveryBackend::setSharedBackend(backend);

  PFLogCapture capture(PFLogLevel::Error);
  auto delegate = std::make_shared<ServiceRecorder>();
  auto service = std::make_shared<LSKNetService>("", LSKClassSessionServiceType, "Blocked Class", 4000);
  service->setDelegate(delegate);
  service->publish();
  ASSERT_TRUE(waitFor([&] { return !delegate->failures.empty(); }));
  EXPECT_EQ(delegate->published, 0);
  EXPECT_FALSE(service->isPublishing());
  EXPECT_EQ(LSKNetServicesErrorFromDictionary(delegate->failures[0])->code(), LSKNetServicesUnknownError);
  EXPECT_TRUE(capture.contains("was not published"));

  // The port is taken: listening fails before anything is published.
  PFErrorRef error;
  // Asks for port 0 to get a free port, then keeps it taken for as long as `squatter` lives; the
  // service is told to listen on that same port.
  auto squatter = KXTTCPListener::listenForConnectionsOnAddressPort("127.0.0.1", 0, nullptr, [](auto) {}, &error);
  ASSERT_TRUE(squatter);
  auto portDelegate = std::make_shared<ServiceRecorder>();
  // Has its own backend on a usable folder, so that only the port can fail and the failure stays
  // out of the shared backend's list.
  auto taken = std::make_shared<LSKNetService>("", LSKClassSessionServiceType, "Taken Class", squatter->port(),
                                               std::make_shared<LSKFileDiscoveryBackend>(freshFolder("taken")));
  taken->setDelegate(portDelegate);
  taken->publishWithOptions(LSKNetServiceListenForConnections);
  ASSERT_TRUE(waitFor([&] { return !portDelegate->failures.empty(); }));
  EXPECT_NE(describe(portDelegate->failures[0]).find("Could not listen"), std::string::npos);

  std::vector<LSKStateDump> dumps;
  bool done = false;
  // The dumps come through a callback, so they are moved out and read once the loop has delivered
  // them.
  LSKLogCopyStateDumps([&](std::vector<LSKStateDump> d) {
    dumps = std::move(d);
    done = true;
  });
  ASSERT_TRUE(waitFor([&] { return done; }));
  bool found = false;
  for (const auto& dump : dumps) {
    if (dump.title != "Local-network discovery") continue;
    found = true;
    EXPECT_EQ(*dump.state.at("backend").stringValue(), backend->backendName());
    // Exactly one: "Blocked Class" failed on the shared backend, "Taken Class" on another.
    ASSERT_EQ(dump.state.at("failures").count(), 1u);
    EXPECT_NE(dump.state.at("failures").arrayValue()->front().stringValue()->find("Blocked Class"), std::string::npos);
  }
  // Without this, a missing dump would pass, as the loop would skip its checks.
  EXPECT_TRUE(found);
  // The shared backend outlasts this test, so it is reset to keep later tests off the blocked
  // folder.
  LSKDiscoveryBackend::setSharedBackend(nullptr);
}
