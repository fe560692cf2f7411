// The bounds of socket connections, against raw peers that misbehave: a task
// server on a Unix-domain socket in this process, peers that write bytes of
// their own choosing.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFKeyedArchiver.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/foundation/testkit/PFManualTimeSource.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTransport.h"
#include "platform/kestrix/KXTTCPListener.h"
#include "platform/kestrix/detail/KXTConnectionCount.h"
#include "platform/kestrix/KXTTaskClient.h"
#include "platform/kestrix/KXTTaskResultObject.h"
#include "platform/kestrix/KXTTaskServer.h"
#include "platform/kestrix/KXTUnixSocketListener.h"
#include "platform/kestrix/detail/KXTAcceptLoop.h"
#include "platform/kestrix/detail/KXTMessage.h"

// A request for a result of `size` bytes, or (size < 0) for none ever.
class SizedRequest : public KXTTaskRequest {
 public:
  explicit SizedRequest(long size) : size(size) {}
  explicit SizedRequest(PFCoder& coder) : KXTTaskRequest(coder), size(coder.decodeIntegerForKey("size")) {}
  void encodeWithCoder(PFCoder& coder) const override {
    KXTTaskRequest::encodeWithCoder(coder);
    coder.encodeInteger(size, "size");
  }
  std::string whitelistedClassForResultObject() const override { return "SizedResult"; }
  long size;
};

class SizedResult : public KXTTaskResultObject {
 public:
  explicit SizedResult(std::string text) : text(std::move(text)) {}
  explicit SizedResult(PFCoder& coder) : KXTTaskResultObject(coder), text(coder.decodeStringForKey("text").value_or("")) {}
  void encodeWithCoder(PFCoder& coder) const override { coder.encodeValue(text, "text"); }
  std::string text;
};

PF_REGISTER_CLASS(SizedRequest, KXTTaskRequest);
PF_REGISTER_CLASS(SizedResult, KXTTaskResultObject);

namespace {

class SizedOperation : public KXTTaskOperation {
 public:
  SizedOperation(std::shared_ptr<KXTTaskRequest> request, int* started)
      : KXTTaskOperation(std::move(request)), started_(started) {}

 protected:
  void main() override {
    auto self = sharedAs<SizedOperation>();
    PFRunLoop::main().performBlock([self] {
      ++*self->started_;
      const long size = static_cast<SizedRequest&>(*self->request()).size;
      if (size >= 0) self->endOperationWithResultObject(std::make_shared<SizedResult>(std::string(size, 'r')));
    });
  }
  void didCancel() override {
    auto self = sharedAs<SizedOperation>();
    PFRunLoop::main().performBlock([self] {
      if (self->isExecuting()) self->endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled));
    });
  }

 private:
  int* started_;
};

class Delegate : public KXTTaskServerDelegate {
 public:
  int started = 0;
  // Requests handed over, by session, and those handed over while the
  // session's answers waiting to be written were over the bound (which the
  // transport must never do: it stops reading there).
  std::map<const KXTTaskSession*, int> delivered;
  int deliveredOverTheWriteBound = 0;
  std::vector<PFErrorRef> interrupts;
  std::shared_ptr<KXTTaskOperation> serverClientSessionOperationForRequest(const std::shared_ptr<KXTTaskServer>&,
                                                                           const std::shared_ptr<KXTTaskSession>& session,
                                                                           const std::shared_ptr<KXTTaskRequest>& request,
                                                                           PFErrorRef*) override {
    ++delivered[session.get()];
    if (auto transport = std::dynamic_pointer_cast<KXTRemoteTransport>(session->transport()))
      if (transport->queuedWriteByteCount() > KXTConnectionLimits::processLimits().maximumQueuedWriteBytes)
        ++deliveredOverTheWriteBound;
    return std::make_shared<SizedOperation>(request, &started);
  }
  void serverClientSessionDidInterruptWithError(const std::shared_ptr<KXTTaskServer>&,
                                                const std::shared_ptr<KXTTaskSession>& session,
                                                const PFErrorRef& error) override {
    interrupts.push_back(error);
    session->invalidate();
  }
};

class ClientDelegate : public KXTTaskClientDelegate {
 public:
  int connects = 0;
  void clientDidConnect(const std::shared_ptr<KXTTaskClient>&) override { ++connects; }
};

// The limits of the process for one test.
class ScopedLimits {
 public:
  explicit ScopedLimits(const KXTConnectionLimits& limits) : saved_(KXTConnectionLimits::processLimits()) {
    KXTConnectionLimits::setProcessLimits(limits);
  }
  ~ScopedLimits() { KXTConnectionLimits::setProcessLimits(saved_); }

 private:
  KXTConnectionLimits saved_;
};

PFData framed(const PFData& frame) {
  const auto n = static_cast<std::uint32_t>(frame.size());
  // Sized once: growing a four-byte vector trips GCC's array-bounds check at -O2.
  PFData out(4 + frame.size());
  out[0] = std::uint8_t(n >> 24);
  out[1] = std::uint8_t(n >> 16);
  out[2] = std::uint8_t(n >> 8);
  out[3] = std::uint8_t(n);
  std::copy(frame.begin(), frame.end(), out.begin() + 4);
  return out;
}

PFData helloBytes(long tag) {
  auto info = kxt_detail::archiveUserInfo({{"tag", PFValue(tag)}}, nullptr);
  return framed(kxt_detail::encodeMessage(kxt_detail::MessageType::Hello, PFUUID(), {}, *info));
}

PFData requestBytes(long size) {
  auto payload = PFKeyedArchiver::archivedDataWithRootObject(std::make_shared<SizedRequest>(size), nullptr);
  return framed(kxt_detail::encodeMessage(kxt_detail::MessageType::Request, PFUUID::UUID(), {}, *payload));
}

// Only the 4-byte length of a frame of `length` bytes.
PFData announce(std::size_t length) {
  return {std::uint8_t(length >> 24), std::uint8_t(length >> 16), std::uint8_t(length >> 8), std::uint8_t(length)};
}

std::string socketPath() {
  static int counter = 0;
  const char* home = std::getenv("LESSONARY_HOME");
  return std::string(home ? home : "/tmp") + "/bounds" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".sock";
}

class KXTConnectionBoundsTest : public ::testing::Test {
 protected:
  void SetUp() override { listen(); }
  void TearDown() override {
    for (int fd : peers_) ::close(fd);
    listener_->invalidate();
    server_->invalidate();
    PFRunLoop::main().runPending();
  }

  void listen() {
    server_ = std::make_shared<KXTTaskServer>();
    server_->setDelegate(delegate_);
    path_ = socketPath();
    PFErrorRef error;
    listener_ = KXTUnixSocketListener::listenAtPath(
        path_, [this](std::shared_ptr<KXTRemoteTransport> t) { server_->connectWithClientTransport(t); }, &error);
    ASSERT_TRUE(listener_) << error->verboseDescription();
  }

  // A non-blocking raw peer.
  int connectPeer() {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    peers_.push_back(fd);
    return fd;
  }

  // Writes everything while the server runs; false when the server closed.
  bool writeAll(int fd, const PFData& bytes) {
    std::size_t done = 0;
    bool failed = false;
    PFRunMainLoopUntil([&] {
      while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0) {
          failed = errno != EAGAIN;
          return failed;
        }
        done += static_cast<std::size_t>(n);
      }
      return true;
    });
    return !failed && done == bytes.size();
  }

  // The server ended this peer's connection (end of stream or reset).
  bool closedByServer(int fd, double timeout = 10.0) {
    return PFRunMainLoopUntil(
        [&] {
          char buffer[4096];
          for (;;) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n == 0) return true;
            if (n < 0) return errno != EAGAIN;
          }
        },
        timeout);
  }

  std::size_t sessionCount() const { return server_->clientSessions().size(); }

  std::shared_ptr<KXTTaskClient> connectClient() {
    auto client = std::make_shared<KXTTaskClient>();
    client->setDelegate(clientDelegate_);
    std::shared_ptr<KXTRemoteTransport> transport;
    KXTRemoteTransport::connectToUnixSocketAtPath(path_, [&](auto t, auto) { transport = t; });
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return transport != nullptr; }));
    const int before = clientDelegate_->connects;
    client->connectWithTransport(transport);
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return clientDelegate_->connects == before + 1; }));
    return client;
  }

  std::shared_ptr<KXTRemoteTaskOperation> run(const std::shared_ptr<KXTTaskClient>& client, long size) {
    auto op = client->prepareTaskOperationForRequest(std::make_shared<SizedRequest>(size));
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(op);
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return op->isFinished(); }));
    return op;
  }

  std::shared_ptr<Delegate> delegate_ = std::make_shared<Delegate>();
  std::shared_ptr<ClientDelegate> clientDelegate_ = std::make_shared<ClientDelegate>();
  std::shared_ptr<KXTTaskServer> server_;
  std::shared_ptr<KXTUnixSocketListener> listener_;
  std::string path_;
  std::vector<int> peers_;
};

TEST_F(KXTConnectionBoundsTest, AnnouncedLengthsAreNotReservedAndMemoryGoesBackAtTheEnd) {
  const std::size_t idle = KXTRemoteTransport::bufferedByteCount();
  // Peers that announce the largest frame and send a few bytes of it.
  constexpr int kPeers = 20;
  for (int i = 0; i < kPeers; ++i) {
    PFData bytes = helloBytes(i);
    const PFData head = announce(KXTMaximumFrameSize);
    bytes.insert(bytes.end(), head.begin(), head.end());
    bytes.resize(bytes.size() + 10, 0);
    ASSERT_TRUE(writeAll(connectPeer(), bytes));
  }
  // One peer that really sends a megabyte of its frame.
  const int sender = connectPeer();
  PFData bytes = helloBytes(99);
  const PFData head = announce(KXTMaximumFrameSize);
  bytes.insert(bytes.end(), head.begin(), head.end());
  const std::size_t before = bytes.size();
  bytes.resize(before + 1024 * 1024, 0);
  ASSERT_TRUE(writeAll(sender, bytes));

  ASSERT_TRUE(PFRunMainLoopUntil([&] {
    if (sessionCount() != kPeers + 1) return false;
    for (const auto& session : server_->clientSessions())
      if (session->userInfo().empty()) return false;
    return KXTRemoteTransport::bufferedByteCount() >= idle + 1024 * 1024;
  }));
  // Each silent peer holds its idle buffer; the sender at most twice what it sent.
  EXPECT_LE(KXTRemoteTransport::bufferedByteCount(), idle + (kPeers + 1) * 32 * 1024 + 2 * 1024 * 1024);

  for (int fd : peers_) ::close(fd);
  peers_.clear();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return sessionCount() == 0; }));
  EXPECT_EQ(KXTRemoteTransport::bufferedByteCount(), idle);
}

TEST_F(KXTConnectionBoundsTest, BufferBudgetsEndTheConnectionThatGoesOver) {
  struct Case {
    const char* name;
    KXTConnectionLimits limits;
    int quietPeers;  // peers holding 100 KiB each before the one that goes over
  };
  KXTConnectionLimits perConnection;
  perConnection.maximumBufferedBytesPerConnection = 128 * 1024;
  KXTConnectionLimits inAll;
  // Two quiet peers hold 128 KiB each; the greedy one cannot grow to 512 KiB.
  inAll.maximumBufferedBytesTotal = KXTRemoteTransport::bufferedByteCount() + 640 * 1024;
  const std::vector<Case> cases = {{"per connection", perConnection, 0}, {"in all", inAll, 2}};
  for (const auto& c : cases) {
    ScopedLimits scoped(c.limits);
    listener_->invalidate();
    listen();  // transports take the limits when they are made
    std::vector<int> quiet;
    auto partialFrame = [](std::size_t sent) {
      PFData bytes = helloBytes(1);
      const PFData head = announce(1024 * 1024);
      bytes.insert(bytes.end(), head.begin(), head.end());
      bytes.resize(bytes.size() + sent, 0);
      return bytes;
    };
    for (int i = 0; i < c.quietPeers; ++i) {
      quiet.push_back(connectPeer());
      ASSERT_TRUE(writeAll(quiet.back(), partialFrame(100 * 1024))) << c.name;
    }
    const std::size_t interruptsBefore = delegate_->interrupts.size();
    const int greedy = connectPeer();
    writeAll(greedy, partialFrame(300 * 1024));
    EXPECT_TRUE(closedByServer(greedy)) << c.name;
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return delegate_->interrupts.size() == interruptsBefore + 1; })) << c.name;
    EXPECT_TRUE(KXTIsErrorWithCode(delegate_->interrupts.back(), KXTErrorMessageFailed)) << c.name;
    EXPECT_LE(KXTRemoteTransport::bufferedByteCount(), c.limits.maximumBufferedBytesTotal) << c.name;
    // The others are still served.
    for (int fd : quiet) EXPECT_FALSE(closedByServer(fd, 0.05)) << c.name;
    EXPECT_EQ(delegate_->interrupts.size(), interruptsBefore + 1) << c.name;
    server_->invalidate();
  }
}

TEST_F(KXTConnectionBoundsTest, SilentAndStalledPeersAreClosedOnTime) {
  KXTConnectionLimits limits;
  limits.helloTimeout = 5;
  limits.frameTimeout = 2;
  ScopedLimits scoped(limits);
  struct Case {
    const char* name;
    PFData bytes;
    double closesAfter;
    bool greets;  // the hello is whole, so its timer is gone
  };
  PFData cutHello = helloBytes(1);
  cutHello.resize(cutHello.size() - 3);
  PFData cutRequest = helloBytes(1);
  const PFData request = requestBytes(0);
  cutRequest.insert(cutRequest.end(), request.begin(), request.begin() + 10);
  const std::vector<Case> cases = {
      {"no hello", {}, limits.helloTimeout, false},
      {"hello cut midway", cutHello, limits.frameTimeout, false},
      {"request cut midway", cutRequest, limits.frameTimeout, true},
  };
  for (const auto& c : cases) {
    PFScopedManualClock clock;
    const std::size_t timersBefore = clock.clock().pendingTimerCount();
    const int fd = connectPeer();
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return sessionCount() == 1; })) << c.name;
    if (!c.bytes.empty()) {
      ASSERT_TRUE(writeAll(fd, c.bytes)) << c.name;
      // Read once the frame's watch is armed.
      ASSERT_TRUE(PFRunMainLoopUntil([&] {
        return clock.clock().pendingTimerCount() == timersBefore + (c.greets ? 1 : 2) &&
               server_->clientSessions()[0]->userInfo().empty() != c.greets;
      })) << c.name;
    }
    clock.advance(c.closesAfter - 0.5);
    EXPECT_FALSE(closedByServer(fd, 0.05)) << c.name;
    clock.advance(0.5);
    EXPECT_TRUE(closedByServer(fd)) << c.name;
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return sessionCount() == 0; })) << c.name;
    ASSERT_FALSE(delegate_->interrupts.empty());
    EXPECT_TRUE(KXTIsErrorWithCode(delegate_->interrupts.back(), KXTErrorMessageFailed)) << c.name;
  }
  // A peer that says hello in time stays.
  PFScopedManualClock clock;
  auto client = connectClient();
  clock.advance(limits.helloTimeout * 10);
  EXPECT_EQ(run(client, 3)->error(), nullptr);
}

TEST_F(KXTConnectionBoundsTest, APipeliningPeerWaitsForItsAnswersAndOthersAreServed) {
  KXTConnectionLimits limits;
  limits.maximumTasksInFlightPerSession = 4;
  limits.maximumQueuedWriteBytes = 256 * 1024;
  ScopedLimits scoped(limits);

  // Requests that never end: the session takes four, then stops reading.
  PFData hanging = helloBytes(1);
  for (int i = 0; i < 50; ++i) {
    const PFData r = requestBytes(-1);
    hanging.insert(hanging.end(), r.begin(), r.end());
  }
  ASSERT_TRUE(writeAll(connectPeer(), hanging));
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return delegate_->started == 4; }));
  ASSERT_EQ(sessionCount(), 1u);
  const KXTTaskSession* pipelining = server_->clientSessions()[0].get();

  // Requests whose large answers are never read: reading stops once the
  // answers waiting to be written pass the bound.
  PFData unread = helloBytes(2);
  for (int i = 0; i < 200; ++i) {
    const PFData r = requestBytes(64 * 1024);
    unread.insert(unread.end(), r.begin(), r.end());
  }
  const int reader = connectPeer();
  const int small = 4096;
  ::setsockopt(reader, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  ASSERT_TRUE(writeAll(reader, unread));
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return sessionCount() == 2; }));
  auto session = server_->clientSessions()[1];
  auto transport = std::static_pointer_cast<KXTRemoteTransport>(session->transport());
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return transport->queuedWriteByteCount() > limits.maximumQueuedWriteBytes; }));
  EXPECT_LE(transport->queuedWriteByteCount(), limits.maximumQueuedWriteBytes + 5 * (64 * 1024 + 1024));

  // Another client is answered meanwhile.
  auto client = connectClient();
  EXPECT_EQ(run(client, 10)->error(), nullptr);

  // By then, many turns of the loop later: the pipelining peer was never
  // handed a fifth request; the peer that does not read was handed none
  // while its answers were over the bound (the kernel may take some of them
  // and let it read on, but never past the bound), so most of its requests
  // still wait.
  EXPECT_EQ(delegate_->delivered[pipelining], 4);
  EXPECT_EQ(delegate_->deliveredOverTheWriteBound, 0);
  EXPECT_LT(delegate_->started, 4 + 200);
  EXPECT_LE(transport->queuedWriteByteCount(), limits.maximumQueuedWriteBytes + 5 * (64 * 1024 + 1024));

  // Once the peer reads, every request is answered.
  std::size_t received = 0;
  ASSERT_TRUE(PFRunMainLoopUntil(
      [&] {
        char buffer[65536];
        for (ssize_t n; (n = ::recv(reader, buffer, sizeof buffer, 0)) > 0;) received += static_cast<std::size_t>(n);
        return delegate_->started == 4 + 200 + 1 && transport->queuedWriteByteCount() == 0;
      }));
  EXPECT_GT(received, 200u * 64 * 1024);
  EXPECT_EQ(delegate_->deliveredOverTheWriteBound, 0);
}

TEST_F(KXTConnectionBoundsTest, AResultOverTheFrameLimitEndsItsTaskWithAnError) {
  KXTConnectionLimits limits;
  limits.maximumFrameSize = 64 * 1024;
  ScopedLimits scoped(limits);
  listener_->invalidate();
  listen();
  auto client = connectClient();
  auto op = run(client, 100 * 1024);
  ASSERT_NE(op->error(), nullptr);
  EXPECT_TRUE(KXTIsErrorWithCode(op->error(), KXTErrorMessageFailed));
  EXPECT_EQ(op->error()->userInfoValue(kKXTErrorMessageNameKey), PFValue("KXTResultMessage"));
  // The connection goes on.
  auto small = run(client, 100);
  EXPECT_EQ(small->error(), nullptr);
  EXPECT_TRUE(client->isConnected());
}

TEST_F(KXTConnectionBoundsTest, WhenNotEvenAnErrorFitsTheConnectionEnds) {
  // Room for the request, not for the smallest error the session can send.
  const std::size_t request = requestBytes(1000).size() - 4;
  auto error = PFKeyedArchiver::archivedDataWithRootObject(
      KXTErrorWithCodeAndUserInfo(KXTErrorMessageFailed, {{kKXTErrorMessageNameKey, "KXTErrorMessage"}}), nullptr);
  const std::size_t errorFrame = 19 + error->size();
  if (errorFrame <= request) GTEST_SKIP() << "a request frame is larger than the smallest error frame";
  KXTConnectionLimits limits;
  limits.maximumFrameSize = request;
  ScopedLimits scoped(limits);
  listener_->invalidate();
  listen();
  auto client = connectClient();
  auto op = run(client, 1000);
  ASSERT_NE(op->error(), nullptr);
  EXPECT_TRUE(KXTIsErrorWithCode(op->error(), KXTErrorConnectionLost)) << op->error()->verboseDescription();
}

TEST_F(KXTConnectionBoundsTest, AcceptingStopsAtTheLocalBudgetAndGoesOnWhenOneEnds) {
  KXTConnectionLimits limits;
  limits.maximumLocalConnections = kxt_detail::localConnectionCount() + 3;
  ScopedLimits scoped(limits);
  // Peers that said hello: none of them is closed to make room.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(writeAll(connectPeer(), helloBytes(i)));
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return sessionCount() == 3; }));
  // The other two wait in the backlog, ready to be accepted: once the loop
  // has nothing left to do, none was.
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(sessionCount(), 3u);
  ::close(peers_[0]);
  peers_.erase(peers_.begin());
  // The one that ended is replaced by one from the backlog.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return sessionCount() == 3 && delegate_->interrupts.size() == 1; }))
      << sessionCount() << " sessions, " << delegate_->interrupts.size() << " interrupts, "
      << kxt_detail::localConnectionCount() << " local connections";
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(sessionCount(), 3u);
}

// Peers that never speak hold no place that one that speaks needs: with
// every place taken and more waiting, the oldest silent one goes for each
// newcomer, and a client among them is served. The clock stands still, so
// no hello timeout makes the room.
TEST_F(KXTConnectionBoundsTest, SilentPeersMakeRoomOldestFirstForAClientThatSpeaks) {
  PFScopedManualClock clock;
  constexpr std::size_t kPlaces = 16;
  constexpr std::size_t kSilentPeers = 300;
  KXTConnectionLimits limits;
  limits.maximumLocalConnections = kxt_detail::localConnectionCount() + kPlaces;
  ScopedLimits scoped(limits);
  for (std::size_t i = 0; i < kSilentPeers / 2; ++i) connectPeer();
  auto client = connectClient();  // its own end counts against the budget too
  for (std::size_t i = 0; i < kSilentPeers / 2; ++i) connectPeer();
  auto op = run(client, 1000);
  ASSERT_EQ(op->error(), nullptr) << op->error()->verboseDescription();
  EXPECT_EQ(std::dynamic_pointer_cast<SizedResult>(op->resultObject())->text.size(), 1000u);

  // Every silent peer was taken in turn; the places are full and only the
  // oldest were closed.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return sessionCount() + delegate_->interrupts.size() == kSilentPeers + 1; }));
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(sessionCount() + delegate_->interrupts.size(), kSilentPeers + 1);
  EXPECT_EQ(sessionCount(), kPlaces - 1);
  EXPECT_TRUE(closedByServer(peers_.front(), 1));
  char byte;
  EXPECT_EQ(::recv(peers_.back(), &byte, 1, 0), -1) << "the newest silent peer is still open";
  EXPECT_EQ(errno, EAGAIN);
  EXPECT_EQ(run(client, 10)->error(), nullptr) << "the client that spoke keeps its place";
}

TEST_F(KXTConnectionBoundsTest, NetworkPeersNeverUseUpTheLocalBudget) {
  // The network's budget is used up by TCP peers: the TCP listener waits,
  // while a local peer is still taken at once.
  std::vector<std::shared_ptr<KXTRemoteConnection>> accepted;
  PFErrorRef error;
  auto tcp = KXTTCPListener::listenForConnectionsOnAddressPort(
      "127.0.0.1", 0, nullptr, [&](std::shared_ptr<KXTRemoteConnection> connection) { accepted.push_back(connection); },
      &error);
  ASSERT_TRUE(tcp) << PFVerboseDescription(error);
  KXTConnectionLimits limits;
  limits.maximumConnections =
      KXTRemoteTransport::openConnectionCount() - kxt_detail::localConnectionCount() + 2;
  ScopedLimits scoped(limits);
  std::vector<int> networkPeers;
  for (int i = 0; i < 4; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(tcp->port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    EXPECT_TRUE(connected == 0 || errno == EINPROGRESS) << std::strerror(errno);
    networkPeers.push_back(fd);
  }
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return accepted.size() == 2; }));
  EXPECT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(accepted.size(), 2u) << "the network's budget holds";
  // The local listener's accept pending from before takes the first; the
  // second needs the budget.
  connectPeer();
  connectPeer();
  EXPECT_TRUE(PFRunMainLoopUntil([&] { return sessionCount() == 2; }, 5)) << "the local peers are served all the same";
  accepted.clear();
  for (int fd : networkPeers) ::close(fd);
  tcp->invalidate();
}

TEST(KXTAcceptPacing, BacksOffWhenDescriptorsRunOutAndLogsAtMostOnceASecond) {
  PFScopedManualClock clock;
  PFLogCapture log;
  kxt_detail::AcceptPacing pacing("test socket");
  struct Step {
    int code;
    double delay;
  };
  const std::vector<Step> steps = {{EMFILE, 0.05}, {ENFILE, 0.1}, {EMFILE, 0.2}, {EMFILE, 0.4},
                                   {EMFILE, 0.8},  {EMFILE, 1.0}, {EMFILE, 1.0}, {ECONNABORTED, 0}};
  for (const auto& step : steps) EXPECT_DOUBLE_EQ(pacing.delayAfterFailure(step.code, "failed"), step.delay);
  pacing.didAccept();
  EXPECT_DOUBLE_EQ(pacing.delayAfterFailure(EMFILE, "failed"), 0.05);
  // Nine failures within the second: one line; the next second's line counts the rest.
  EXPECT_EQ(log.records().size(), 1u);
  clock.advance(1.0);
  pacing.delayAfterFailure(EMFILE, "failed");
  ASSERT_EQ(log.records().size(), 2u);
  EXPECT_TRUE(log.contains("and 8 more failures"));
}

TEST(KXTConnectionLimits, SettingOverridesNamedLimitsAndRefusesAnythingElse) {
  PFErrorRef error;
  auto limits = KXTConnectionLimits::limitsFromSetting(
      " helloTimeout=0.5, maximumTasksInFlightPerSession=2,handshakeTimeout=3", {}, &error);
  ASSERT_TRUE(limits);
  EXPECT_DOUBLE_EQ(limits->helloTimeout, 0.5);
  EXPECT_DOUBLE_EQ(limits->handshakeTimeout, 3);
  EXPECT_EQ(limits->maximumTasksInFlightPerSession, 2u);
  EXPECT_EQ(limits->maximumFrameSize, KXTConnectionLimits{}.maximumFrameSize);
  for (const char* bad : {"helloTimeout", "helloTimeout=", "helloTimeout=-1", "helloTimeout=0", "frameTimeout=nan",
                          "maximumFrameSize=1.5", "maximumConnections=12x", "noSuchLimit=3"}) {
    PFErrorRef failure;
    EXPECT_FALSE(KXTConnectionLimits::limitsFromSetting(bad, {}, &failure)) << bad;
    EXPECT_TRUE(KXTIsErrorWithCode(failure, KXTErrorInvalidParameter)) << bad;
  }
}

}  // namespace
