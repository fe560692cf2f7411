// The admin socket: private folder, one daemon per home, stale sockets,
// and the peer's user id.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "extension_host/MXDAdminSocketHost.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTRemoteTransport.h"

namespace {
// Result of one client connection, shared by the test and the transport's callbacks. finished is
// set on success and on failure alike, so finished with a null transport means the connection was
// refused; ended can become true only after a transport was opened.
struct Connection {
  std::shared_ptr<KXTRemoteTransport> transport;
  PFErrorRef connectError;
  bool finished = false;
  bool ended = false;
};

// Connects to the socket and opens the transport so that its end is seen.
std::shared_ptr<Connection> connect(const std::string& path) {
  auto connection = std::make_shared<Connection>();
  // Both callbacks capture the shared pointer by value, so the record stays alive even if a
  // callback comes after this function has returned.
  KXTRemoteTransport::connectToUnixSocketAtPath(path, [connection](auto transport, PFErrorRef error) {
    connection->transport = transport;
    connection->connectError = error;
    connection->finished = true;
    if (transport) transport->open([](PFData) {}, [connection](PFErrorRef) { connection->ended = true; });
  });
  // EXPECT rather than ASSERT, since a fatal assertion needs a function that returns void; after a
  // time-out the caller gets a record with a null transport.
  EXPECT_TRUE(PFRunMainLoopUntil([&] { return connection->finished; }));
  return connection;
}

mode_t modeOf(const std::string& path) {
  struct stat info {};
  // lstat reports on a link itself instead of its target. The result also carries the file type
  // bits, so callers mask with 07777 to compare permissions.
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode;
}

// Binds a socket file and closes it unlistened: what a dead daemon leaves.
void leaveStaleSocket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  // bind creates the file, and closing the descriptor does not remove it, so later connections
  // find a socket on which nobody listens.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

class MXDAdminSocketHostTest : public ::testing::Test {
 protected:
  // Without an allowed user the overload that takes no user id is called. The handler keeps only
  // the raw pointer, so the vector must outlive the host; the tests declare it first.
  std::shared_ptr<MXDAdminSocketHost> start(std::vector<std::shared_ptr<KXTRemoteTransport>>* accepted,
                                            std::optional<uid_t> allowed = std::nullopt, PFErrorRef* error = nullptr) {
    auto handler = [accepted](std::shared_ptr<KXTRemoteTransport> transport) { accepted->push_back(transport); };
    return allowed ? MXDAdminSocketHost::startInHome(home_.path(), handler, *allowed, error)
                   : MXDAdminSocketHost::startInHome(home_.path(), handler, error);
  }
  std::string run() const { return MXDAdminSocketHost::runDirectoryInHome(home_.path()); }

  PFTestHome home_;
};
}  // namespace

TEST_F(MXDAdminSocketHostTest, ListensInAPrivateFolderAndHandsOverSameUserConnections) {
  // A run folder that someone made too open is tightened.
  ASSERT_EQ(::mkdir(run().c_str(), 0755), 0);
  std::vector<std::shared_ptr<KXTRemoteTransport>> accepted;
  PFErrorRef error;
  auto host = start(&accepted, std::nullopt, &error);
  ASSERT_TRUE(host) << error->verboseDescription();
  EXPECT_EQ(host->socketPath(), PFPathByAppendingComponent(run(), "mentorixd.sock"));
  EXPECT_EQ(modeOf(run()) & 07777, 0700u);
  EXPECT_TRUE(S_ISSOCK(modeOf(host->socketPath())));
  EXPECT_EQ(modeOf(host->socketPath()) & 07777, 0600u);

  auto first = connect(host->socketPath());
  auto second = connect(host->socketPath());
  ASSERT_TRUE(first->transport && second->transport);
  // A client can see its connection complete before the host's handler has run, so the count is
  // waited for rather than checked at once.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return accepted.size() == 2; }));
  EXPECT_EQ(accepted[0]->peerUserID(), ::getuid());

  host->invalidate();
  EXPECT_FALSE(PFFileManager::defaultManager().fileExistsAtPath(host->socketPath()));
}

TEST_F(MXDAdminSocketHostTest, RefusesConnectionsFromAnotherUser) {
  std::vector<std::shared_ptr<KXTRemoteTransport>> accepted;
  // Only a user other than ours is allowed: our own connection stands in for
  // a stranger's.
  auto host = start(&accepted, ::getuid() + 1);
  ASSERT_TRUE(host);
  auto stranger = connect(host->socketPath());
  // Connecting still succeeds for a refused user: the refusal shows only afterwards, as the end of
  // the opened transport.
  ASSERT_TRUE(stranger->transport);
  // Waiting for the end first gives the empty list below its meaning; checked earlier, it could be
  // empty merely because nothing had been handled yet.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return stranger->ended; }));
  EXPECT_TRUE(accepted.empty());
}

TEST_F(MXDAdminSocketHostTest, ASecondHostOnTheSameHomeFailsAndLeavesTheFirstServing) {
  std::vector<std::shared_ptr<KXTRemoteTransport>> accepted;
  auto first = start(&accepted);
  ASSERT_TRUE(first);

  std::vector<std::shared_ptr<KXTRemoteTransport>> unused;
  PFErrorRef error;
  EXPECT_FALSE(start(&unused, std::nullopt, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain(), PFPOSIXErrorDomain);
  EXPECT_EQ(error->code(), EADDRINUSE);
  EXPECT_NE(error->localizedDescription().find("already running"), std::string::npos);

  // Connecting by path shows that the failed start neither removed nor replaced the first host's
  // socket file.
  auto client = connect(first->socketPath());
  ASSERT_TRUE(client->transport);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return accepted.size() == 1; }));

  // Once the first is gone, the home is free again.
  first->invalidate();
  EXPECT_TRUE(start(&unused));
}

TEST_F(MXDAdminSocketHostTest, ReplacesTheSocketOfADeadDaemon) {
  // No host has run on this home yet, and bind does not create missing folders, so the test makes
  // the run folder itself.
  ASSERT_EQ(::mkdir(run().c_str(), 0700), 0);
  const std::string path = MXDAdminSocketHost::socketPathInHome(home_.path());
  leaveStaleSocket(path);
  // Checks the starting point: the file exists but connections to it fail, so the success further
  // down must come from the new host.
  ASSERT_FALSE(connect(path)->transport);

  std::vector<std::shared_ptr<KXTRemoteTransport>> accepted;
  auto host = start(&accepted);
  ASSERT_TRUE(host);
  ASSERT_TRUE(connect(path)->transport);
  EXPECT_TRUE(PFRunMainLoopUntil([&] { return accepted.size() == 1; }));
}

TEST_F(MXDAdminSocketHostTest, RefusesARunFolderThatIsALink) {
  const std::string elsewhere = PFPathByAppendingComponent(home_.path(), "elsewhere");
  ASSERT_EQ(::mkdir(elsewhere.c_str(), 0755), 0);
  // The link leads to an ordinary folder of the same user, so that being a link is what sets this
  // run folder apart from the one accepted in the first test.
  ASSERT_EQ(::symlink(elsewhere.c_str(), run().c_str()), 0);
  std::vector<std::shared_ptr<KXTRemoteTransport>> accepted;
  PFErrorRef error;
  EXPECT_FALSE(start(&accepted, std::nullopt, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), EPERM);
  // Still 0755: the start did not tighten the target through the link, as it does with a real run
  // folder, which goes from 0755 to 0700.
  EXPECT_EQ(modeOf(elsewhere) & 07777, 0755u);
}
