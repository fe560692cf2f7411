// Raw TCP connections, accepted and dialled, before any framing.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTRemoteConnection.h"
#include "platform/kestrix/KXTRemoteTransport.h"
#include "platform/kestrix/KXTTCPListener.h"

namespace {

// The value starts at -1, so when getsockopt fails the caller also compares against a number that
// none of the expected settings use.
int intOption(int fd, int level, int name) {
  int value = -1;
  socklen_t length = sizeof value;
  EXPECT_EQ(::getsockopt(fd, level, name, &value, &length), 0);
  return value;
}

// The numbers all differ, so a setting that lands in the wrong socket option shows up when it is
// read back. The write timeout is given in seconds here, while the kernel holds it in
// milliseconds: 6 reads back as 6000.
std::shared_ptr<KXTRemoteConnectionSocketOptions> deviceOptions() {
  auto options = std::make_shared<KXTRemoteConnectionSocketOptions>();
  options->setAdaptiveWriteTimeout(6);
  options->setKeepAliveEnabled(true);
  options->setKeepAliveDelay(10);
  options->setKeepAliveInterval(5);
  options->setKeepAliveCount(4);
  return options;
}

// One row of the table: where the listener binds, what the client dials, and the address that both
// ends must then report for their peer. The last field is the answer expected from the accepted
// end's isIPv6().
struct Family {
  const char* listenAddress;
  const char* dialAddress;
  const char* peerAddress;
  bool ipv6;
};

class KXTRemoteConnectionTest : public ::testing::TestWithParam<Family> {};

// Both ends of one connection: the address each sees, the options on the
// accepted socket, and frames across once a transport takes the socket.
TEST_P(KXTRemoteConnectionTest, AcceptedAndDialledEndsKnowTheirPeerAndCarryFrames) {
  const Family family = GetParam();
  std::shared_ptr<KXTRemoteConnection> accepted;
  PFErrorRef error;
  // Port 0 lets the kernel pick a free port, which listener->port() then reports, so parallel runs
  // don't collide. The handler writes to a local by reference, so the listener is invalidated
  // before the test ends.
  auto listener = KXTTCPListener::listenForConnectionsOnAddressPort(
      family.listenAddress, 0, deviceOptions(), [&](auto connection) { accepted = connection; }, &error);
  ASSERT_TRUE(listener) << PFVerboseDescription(error);

  std::shared_ptr<KXTRemoteConnection> dialled;
  bool dialDone = false;
  KXTRemoteConnection::connectToHostPort(family.dialAddress, listener->port(), nullptr,
                                         [&](auto connection, PFErrorRef e) {
                                           dialled = connection;
                                           error = e;
                                           dialDone = true;
                                         });
  // The accept and the dial finish in either order, so the loop runs until both have reported.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return dialDone && accepted; }));
  ASSERT_TRUE(dialled) << PFVerboseDescription(error);

  EXPECT_EQ(accepted->IPAddress(), family.peerAddress);
  EXPECT_EQ(dialled->IPAddress(), family.peerAddress);
  // Only the dialled end has a peer port known beforehand; the accepted end's peer uses a port the
  // kernel chose.
  EXPECT_EQ(dialled->port(), listener->port());
  EXPECT_EQ(accepted->isIPv6(), family.ipv6);
  const std::string expectedName = family.ipv6 ? "[" + std::string(family.peerAddress) + "]:" + std::to_string(listener->port())
                                               : std::string(family.peerAddress) + ":" + std::to_string(listener->port());
  EXPECT_EQ(dialled->name(), expectedName);
  EXPECT_NE(dialled->description().find(expectedName), std::string::npos);
  ASSERT_TRUE(accepted->socketOptions());
  // The listener hands its own options to the connections it accepts; 4 is the count set in
  // deviceOptions().
  EXPECT_EQ(accepted->socketOptions()->keepAliveCount(), 4);
  EXPECT_TRUE(accepted->isOpen());

  // Wrapping moves the socket out of the connection, which reports itself closed from then on
  // although the TCP link is still up. The address stays readable through the transport.
  auto server = KXTRemoteTransport::transportWithConnection(accepted);
  auto client = KXTRemoteTransport::transportWithConnection(dialled);
  EXPECT_FALSE(accepted->isOpen()) << "the transport owns the socket now";
  EXPECT_EQ(server->IPAddress(), family.peerAddress);
  std::vector<std::string> received;
  server->open([&](PFData frame) { received.emplace_back(frame.begin(), frame.end()); }, [](PFErrorRef) {});
  client->open([](PFData) {}, [](PFErrorRef) {});
  ASSERT_TRUE(client->sendFrame(PFData{'h', 'i'}));
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return !received.empty(); }));
  EXPECT_EQ(received.front(), "hi");
  server->close();
  client->close();
  listener->invalidate();
}

INSTANTIATE_TEST_SUITE_P(Families, KXTRemoteConnectionTest,
                         ::testing::Values(Family{"127.0.0.1", "127.0.0.1", "127.0.0.1", false},
                                           Family{"::1", "::1", "::1", true},
                                           // An IPv4 peer of a dual-stack listener reads as IPv4.
                                           Family{"::", "127.0.0.1", "127.0.0.1", false}),
                         [](const auto& info) {
                           // The names go by position, so reordering or adding a family means
                           // changing this expression too.
                           return std::string(info.index == 0 ? "IPv4" : info.index == 1 ? "IPv6" : "DualStack");
                         });

TEST(KXTRemoteConnectionSocketTest, OptionsReachTheSocket) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  PFErrorRef error;
  // Not TCP: refused, and the descriptor is closed.
  EXPECT_FALSE(KXTRemoteConnection::connectionWithConnectedSocket(fds[0], nullptr, &error));
  ASSERT_TRUE(error);
  // fcntl fails on a closed descriptor, which shows that the call takes ownership even when it
  // refuses. The other end of the pair was never handed over, so the test closes it. Nothing may
  // open a descriptor in between, as the number could be reused.
  EXPECT_EQ(::fcntl(fds[0], F_GETFD), -1);
  ::close(fds[1]);

  // A TCP socket that is not connected: refused too.
  const int lone = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(lone, 0);
  // Cleared so that the error left by the first refusal can't satisfy the check below.
  error = nullptr;
  EXPECT_FALSE(KXTRemoteConnection::connectionWithConnectedSocket(lone, nullptr, &error));
  EXPECT_TRUE(error);

  // A connected one: the options land on the descriptor.
  std::shared_ptr<KXTRemoteConnection> accepted;
  auto listener = KXTTCPListener::listenForConnectionsOnAddressPort(
      "127.0.0.1", 0, nullptr, [&](auto connection) { accepted = connection; }, &error);
  ASSERT_TRUE(listener);
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(listener->port());
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The kernel completes this blocking connect from the listen backlog, before the main loop has
  // run the accept handler.
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  auto connection = KXTRemoteConnection::connectionWithConnectedSocket(fd, deviceOptions(), &error);
  ASSERT_TRUE(connection) << PFVerboseDescription(error);
  EXPECT_EQ(intOption(fd, SOL_SOCKET, SO_KEEPALIVE), 1);
  EXPECT_EQ(intOption(fd, IPPROTO_TCP, TCP_KEEPIDLE), 10);
  EXPECT_EQ(intOption(fd, IPPROTO_TCP, TCP_KEEPINTVL), 5);
  EXPECT_EQ(intOption(fd, IPPROTO_TCP, TCP_KEEPCNT), 4);
  EXPECT_EQ(intOption(fd, IPPROTO_TCP, TCP_USER_TIMEOUT), 6000);
  // deviceOptions() doesn't ask for this one: the connection turns it on by itself.
  EXPECT_EQ(intOption(fd, IPPROTO_TCP, TCP_NODELAY), 1);
  EXPECT_EQ(connection->IPAddress(), "127.0.0.1");

  // Counted among open connections until closed.
  const auto before = KXTRemoteTransport::openConnectionCount();
  connection->close();
  EXPECT_FALSE(connection->isOpen());
  EXPECT_EQ(KXTRemoteTransport::openConnectionCount(), before - 1);
  // A closed connection gives a transport that ends when opened.
  auto transport = KXTRemoteTransport::transportWithConnection(connection);
  bool ended = false;
  // The end handler has to run inside open() itself, as the loop isn't run before the check.
  transport->open([](PFData) {}, [&](PFErrorRef) { ended = true; });
  EXPECT_TRUE(ended);
  // Lets the accept handler, which writes to a local, run before the listener goes.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return accepted != nullptr; }));
  listener->invalidate();
}

}  // namespace
