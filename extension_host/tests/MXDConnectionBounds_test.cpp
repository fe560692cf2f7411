// The real mentorixd-varnix process against peers that misbehave on its admin
// socket: many connections, stalled peers, a pipelining peer that never
// reads, a low descriptor limit, a result over the frame limit. After each,
// a normal request is answered within a second and the daemon's memory
// comes back near where it was idle.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/protocol/MXKCourseRequests.h"
#include "MentorixKit/protocol/MXKDaemonControlRequests.h"
#include "MentorixKit/protocol/MXKDaemonState.h"
#include "extension_host/MXDAdminSocketHost.h"
#include "extension_host/tests/MXDDaemonProcess.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTTaskClient.h"
#include "platform/kestrix/KXTTransport.h"

namespace {

// Resident memory of a process, in bytes.
std::size_t residentBytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stoul(line.substr(6)) * 1024;
  return 0;
}

constexpr std::size_t kMiB = 1024 * 1024;

// Keeps the frames a task client sends, length-prefixed, as a raw peer would
// write them: the bytes of a hello and of requests without a live connection.
class RecordingTransport : public KXTTransport {
 public:
  std::string name() const override { return "recording"; }
  PFData bytes;

 protected:
  void startReading() override {}
  void writeFrame(PFData frame) override {
    const auto n = static_cast<std::uint32_t>(frame.size());
    bytes.insert(bytes.end(), {std::uint8_t(n >> 24), std::uint8_t(n >> 16), std::uint8_t(n >> 8), std::uint8_t(n)});
    bytes.insert(bytes.end(), frame.begin(), frame.end());
  }
  void closeConnection() override {}
};

// A hello and `count` daemon-state requests, as the client sends them.
PFData pipelinedRequestBytes(int count) {
  auto transport = std::make_shared<RecordingTransport>();
  auto client = std::make_shared<KXTTaskClient>();
  client->connectWithTransport(transport);
  std::vector<std::shared_ptr<KXTRemoteTaskOperation>> operations;
  for (int i = 0; i < count; ++i) {
    operations.push_back(client->prepareTaskOperationForRequest(std::make_shared<MXKFetchMentorixDaemonStateRequest>()));
    operations.back()->start();  // on the main thread: sent at once
  }
  PFData bytes = transport->bytes;
  client->invalidate();
  PFRunLoop::main().runPending();
  return bytes;
}

// Under AddressSanitizer, memory the daemon frees is held back (the
// quarantine, 256 MiB by default) and returned to the system only now and
// then; both are made small so that resident memory shows the daemon's own.
std::string sanitizerOptions() {
  const char* inherited = std::getenv("ASAN_OPTIONS");
  std::string options = "ASAN_OPTIONS=";
  if (inherited && *inherited) options += std::string(inherited) + ":";
  return options + "quarantine_size_mb=4:thread_local_quarantine_size_kb=64:allocator_release_to_os_interval_ms=100";
}

class MXDConnectionBoundsTest : public ::testing::Test {
 protected:
  void SetUp() override { MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>()); }
  void TearDown() override {
    closePeers();
  }

  void start(std::vector<std::string> environment, std::vector<std::string> prefix = {}) {
    environment.push_back(sanitizerOptions());
    daemon_ = std::make_unique<MXDDaemonProcess>(home_.path(), "daemon", std::move(environment), std::move(prefix));
    ASSERT_TRUE(daemon_->waitUntilListening()) << daemon_->log();
    // Idle once the first request has made the daemon and warmed it up.
    expectAnswered();
    idle_ = residentBytes(daemon_->pid());
  }

  // A fresh connection from the app-side proxy, and its state request, which
  // the daemon answers whatever the peers hold: within the perform's own
  // bound, far longer than a free daemon needs, so no wall-clock figure of a
  // loaded machine decides the test (a daemon the peers block never answers,
  // or only once every time-out has run, which the bound does not cover).
  void expectAnswered() {
    auto proxy = MXDConnectedProxy();
    auto operation = MXDPerform(proxy, std::make_shared<MXKFetchMentorixDaemonStateRequest>());
    ASSERT_TRUE(operation->isFinished()) << daemon_->log();
    EXPECT_EQ(operation->error(), nullptr) << operation->error()->verboseDescription() << "\n" << daemon_->log();
  }

  void expectMemoryBackNearIdle() {
    const std::size_t bound = idle_ + 32 * kMiB;
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return residentBytes(daemon_->pid()) <= bound; }, 20))
        << "idle " << idle_ / kMiB << " MiB, now " << residentBytes(daemon_->pid()) / kMiB << " MiB";
  }

  // A non-blocking raw peer, or -1 when the daemon's backlog is full.
  int connectPeer() {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = MXDAdminSocketHost::socketPathInHome(home_.path());
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd);
      return -1;
    }
    peers_.push_back(fd);
    return fd;
  }

  // Writes what the socket takes now; answers how much that was.
  static std::size_t writeSome(int fd, const PFData& bytes, std::size_t from = 0) {
    std::size_t done = from;
    while (done < bytes.size()) {
      const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    return done - from;
  }

  // The daemon ended this connection (end of stream or reset).
  static bool closedByDaemon(int fd) {
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n == 0) return true;
      if (n < 0) return errno != EAGAIN;
    }
  }

  bool allClosedByDaemon(double timeout) {
    return PFRunMainLoopUntil(
        [&] {
          for (int fd : peers_)
            if (!closedByDaemon(fd)) return false;
          return true;
        },
        timeout);
  }

  void closePeers() {
    for (int fd : peers_) ::close(fd);
    peers_.clear();
  }

  PFTestHome home_;
  std::unique_ptr<MXDDaemonProcess> daemon_;
  std::size_t idle_ = 0;
  std::vector<int> peers_;
};

TEST_F(MXDConnectionBoundsTest, ManyConnectionsThatNeverSayHello) {
  start({"LESSONARY_CONNECTION_LIMITS=helloTimeout=2"});
  // Sixty announce a frame of 16 MiB before any hello; hundreds say nothing.
  const PFData announce{0x01, 0x00, 0x00, 0x00};
  for (int i = 0; i < 60; ++i) {
    const int fd = connectPeer();
    ASSERT_GE(fd, 0);
    ASSERT_EQ(writeSome(fd, announce), 4u);
  }
  for (int i = 0; i < 400; ++i) ASSERT_GE(connectPeer(), 0);
  expectAnswered();
  EXPECT_LT(residentBytes(daemon_->pid()), idle_ + 64 * kMiB);

  // The daemon closes every one of them after the hello time-out.
  EXPECT_TRUE(allClosedByDaemon(20));
  closePeers();
  expectAnswered();
  expectMemoryBackNearIdle();
}

TEST_F(MXDConnectionBoundsTest, PeersThatDripTheirBytes) {
  start({"LESSONARY_CONNECTION_LIMITS=helloTimeout=1,frameTimeout=1"});
  const PFData requests = pipelinedRequestBytes(1);
  // One drips its hello; the other says hello at once and drips a request.
  const int hello = connectPeer();
  const int request = connectPeer();
  ASSERT_GE(hello, 0);
  ASSERT_GE(request, 0);
  const std::size_t helloLength = 4 + ((std::size_t(requests[2]) << 8) | requests[3]);
  ASSERT_EQ(writeSome(request, PFData(requests.begin(), requests.begin() + static_cast<std::ptrdiff_t>(helloLength))),
            helloLength);
  std::size_t helloSent = 0, requestSent = helloLength;
  PFCancelableRef drip;
  std::function<void()> next = [&] {
    if (helloSent < helloLength) helloSent += writeSome(hello, PFData{requests[helloSent]});
    if (requestSent < requests.size()) requestSent += writeSome(request, PFData{requests[requestSent]});
    drip = PFRunLoop::main().scheduleTimer(0.2, next);
  };
  next();
  EXPECT_TRUE(allClosedByDaemon(10));
  drip.reset();
  EXPECT_LT(helloSent, helloLength);
  closePeers();
  expectAnswered();
  expectMemoryBackNearIdle();
}

TEST_F(MXDConnectionBoundsTest, APipeliningPeerThatNeverReads) {
  start({});
  const PFData bytes = pipelinedRequestBytes(5000);
  const int fd = connectPeer();
  ASSERT_GE(fd, 0);
  int small = 4096;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  // Everything the daemon takes, until it stops taking more.
  std::size_t sent = 0;
  std::size_t lastSent = 0;
  int quietTurns = 0;
  PFRunMainLoopUntil(
      [&] {
        sent += writeSome(fd, bytes, sent);
        quietTurns = sent == lastSent ? quietTurns + 1 : 0;
        lastSent = sent;
        return sent == bytes.size() || quietTurns > 200;
      },
      20);
  // Another client is served meanwhile, and the daemon stays small.
  expectAnswered();
  EXPECT_LT(residentBytes(daemon_->pid()), idle_ + 64 * kMiB);
  closePeers();
  expectAnswered();
  expectMemoryBackNearIdle();
}

TEST_F(MXDConnectionBoundsTest, ALowDescriptorLimit) {
  start({"LESSONARY_CONNECTION_LIMITS=helloTimeout=2"}, {"/usr/bin/prlimit", "--nofile=64:64", "--"});
  const std::size_t logBefore = daemon_->log().size();
  // Far more peers than descriptors; the ones the backlog does not take fail.
  for (int i = 0; i < 300; ++i) connectPeer();
  ASSERT_GT(peers_.size(), 64u);
  EXPECT_TRUE(allClosedByDaemon(60));
  closePeers();
  expectAnswered();
  // Failed accepts are logged at most once a second, not once per attempt.
  const std::string log = daemon_->log().substr(logBefore);
  std::size_t lines = 0;
  for (std::size_t at = 0; (at = log.find("Accepting on", at)) != std::string::npos; ++at) ++lines;
  EXPECT_LT(lines, 70u) << log.size() << " bytes of log";
  EXPECT_LT(log.size(), 256u * 1024);
  expectMemoryBackNearIdle();
}

TEST_F(MXDConnectionBoundsTest, AResultOverTheFrameLimitFailsItsRequest) {
  // Each course fits in a request; all of them do not fit in one result.
  constexpr std::size_t kLimit = 4 * 1024;
  start({"LESSONARY_CONNECTION_LIMITS=maximumFrameSize=" + std::to_string(kLimit)});
  auto proxy = MXDConnectedProxy();
  for (int i = 0; i < 40; ++i) {
    auto created = MXDPerform(proxy, std::make_shared<MXKCreateCourseRequest>(
                                         std::to_string(i) + std::string(200, 'n'), std::nullopt, std::nullopt,
                                         std::nullopt, std::nullopt, MXKStringList{}, MXKStringList{}, std::nullopt));
    ASSERT_EQ(created->error(), nullptr) << created->error()->verboseDescription();
  }
  auto fetched = MXDPerform(proxy, std::make_shared<MXKFetchCoursesRequest>(), 5);
  ASSERT_TRUE(fetched->isFinished()) << daemon_->log();
  ASSERT_NE(fetched->error(), nullptr);
  EXPECT_TRUE(KXTIsErrorWithCode(fetched->error(), KXTErrorMessageFailed)) << fetched->error()->verboseDescription();
  EXPECT_EQ(fetched->error()->userInfoValue(kKXTErrorMessageNameKey), PFValue("KXTResultMessage"));
  expectAnswered();
}

}  // namespace
