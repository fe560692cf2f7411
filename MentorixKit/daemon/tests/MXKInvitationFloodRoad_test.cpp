// A PIN invitation of this process's daemon while 1,100 silent devices come
// for it over loopback TLS, more than the process-wide connection count:
// each completes the handshake with a certificate of its own making and
// then never answers. The tool still gets its answer on the admin socket at
// once, a device whose student types the PIN joins, and every silent one is
// closed: at most the session's bound of them waits, and those that are left
// go at the answer time-out.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "MentorixKit/classsession/MXKBroadcastCourseInvitationOperation.h"
#include "MentorixKit/core/primitives/MXKUserDefaultsPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/testing/MXKDaemonClassRoad.h"
#include "MentorixKit/protocol/MXKClassSessionRequests.h"
#include "MentorixKit/protocol/MXKDaemonControlRequests.h"
#include "platform/kestrix/KXTConnectionLimits.h"
#include "platform/lessonarykit/keychain/LSKIdentityConfiguration.h"
#include "platform/lessonarykit/student/LSKSimulatedStudentUser.h"

namespace {

constexpr std::size_t kSilentPeers = 1100;

// Both ends of every connection live in this process: the open-file limit
// it needs, raised for the test and put back after it.
class ScopedOpenFileLimit {
 public:
  explicit ScopedOpenFileLimit(rlim_t needed) {
    if (::getrlimit(RLIMIT_NOFILE, &saved_) != 0) return;
    if (saved_.rlim_max != RLIM_INFINITY && saved_.rlim_max < needed) return;
    rlimit raised = saved_;
    if (raised.rlim_cur == RLIM_INFINITY || raised.rlim_cur >= needed) {
      ok_ = true;
      return;
    }
    raised.rlim_cur = needed;
    ok_ = ::setrlimit(RLIMIT_NOFILE, &raised) == 0;
    changed_ = ok_;
  }
  ~ScopedOpenFileLimit() {
    if (changed_) ::setrlimit(RLIMIT_NOFILE, &saved_);
  }
  bool ok() const { return ok_; }

 private:
  rlimit saved_{};
  bool ok_ = false;
  bool changed_ = false;
};

// A TLS 1.3 client set-up presenting `identity`, trusting anything.
SSL_CTX* silentPeerContext(const LSKIdentityRef& identity) {
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  SSL_CTX_set_min_proto_version(context, TLS1_3_VERSION);
  SSL_CTX_set_verify(context, SSL_VERIFY_NONE, nullptr);
  const PFData& certificate = identity->certificate()->dataRepresentation();
  const PFData& key = identity->privateKey()->dataRepresentation();
  const unsigned char* k = key.data();
  EVP_PKEY* privateKey = d2i_AutoPrivateKey(nullptr, &k, static_cast<long>(key.size()));
  SSL_CTX_use_certificate_ASN1(context, static_cast<int>(certificate.size()), certificate.data());
  SSL_CTX_use_PrivateKey(context, privateKey);
  EVP_PKEY_free(privateKey);
  return context;
}

// One silent peer's connection and handshake, on the calling thread: the
// socket (kept open by the caller) and its session, or -1.
int connectSilentPeer(SSL_CTX* context, std::uint16_t port, SSL** session) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const timeval wait{2, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  *session = nullptr;
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    *session = SSL_new(context);
    SSL_set_fd(*session, fd);
  }
  if (*session && SSL_connect(*session) == 1) return fd;
  ERR_clear_error();
  if (*session) SSL_free(*session);
  *session = nullptr;
  if (fd >= 0) ::close(fd);
  return -1;
}

// Whether the teacher has closed each of `sockets`.
std::size_t closedByTheTeacher(const std::vector<int>& sockets) {
  std::vector<pollfd> polled;
  for (int fd : sockets) polled.push_back({fd, POLLRDHUP, 0});
  ::poll(polled.data(), polled.size(), 0);
  std::size_t closed = 0;
  for (const auto& p : polled) closed += (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
  return closed;
}

// The silent devices, as another process would be: plain sockets and
// OpenSSL on threads of their own, one handshake after another on each, so only
// the teacher's ends count in this process's connections. Each presents a
// certificate of its own making and then never sends a byte.
class SilentPeers {
 public:
  SilentPeers(const LSKIdentityRef& identity, std::uint16_t port, std::size_t count) : count_(count) {
    context_ = silentPeerContext(identity);
    for (std::size_t t = 0; t < kThreads; ++t)
      threads_.emplace_back([this, port, t] { run(port, count_ / kThreads + (t < count_ % kThreads)); });
  }
  ~SilentPeers() {
    join();
    for (auto* session : sessions_) SSL_free(session);
    for (int fd : sockets_) ::close(fd);
    SSL_CTX_free(context_);
  }
  // Main thread, while it runs the teacher's side.
  bool done() const { return handshaken_.load() + failed_.load() == count_; }
  std::size_t handshaken() const { return handshaken_.load(); }
  std::size_t failed() const { return failed_.load(); }
  void join() {
    for (auto& thread : threads_)
      if (thread.joinable()) thread.join();
  }
  // After join(): the peers whose connection the teacher has closed.
  std::size_t closedByTheTeacher() { return ::closedByTheTeacher(sockets_); }

 private:
  static constexpr std::size_t kThreads = 4;

  void run(std::uint16_t port, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      SSL* session = nullptr;
      const int fd = connectSilentPeer(context_, port, &session);
      if (fd >= 0) {
        ++handshaken_;
      } else {
        ++failed_;
      }
      std::lock_guard lock(mutex_);
      if (session) sessions_.push_back(session);
      if (fd >= 0) sockets_.push_back(fd);
    }
  }

  std::size_t count_;
  SSL_CTX* context_ = nullptr;
  std::vector<int> sockets_;
  std::vector<SSL*> sessions_;
  std::atomic<std::size_t> handshaken_{0}, failed_{0};
  std::mutex mutex_;
  std::vector<std::thread> threads_;
};

// Silent peers that come one at a time when the test says, at the pace of
// its clock: each handshake runs on a thread of its own while the main loop
// serves the teacher's side.
class RollingSilentPeers {
 public:
  RollingSilentPeers(const LSKIdentityRef& identity, std::uint16_t port)
      : context_(silentPeerContext(identity)), port_(port) {}
  ~RollingSilentPeers() {
    for (auto* session : sessions_) SSL_free(session);
    for (int fd : sockets_) ::close(fd);
    SSL_CTX_free(context_);
  }
  // Main thread: one more peer, its handshake done.
  bool connectOne() {
    std::atomic<bool> done{false};
    SSL* session = nullptr;
    int fd = -1;
    std::thread worker([&] {
      fd = connectSilentPeer(context_, port_, &session);
      done = true;
    });
    const bool finished = PFRunMainLoopUntil([&] { return done.load(); }, 30);
    worker.join();
    if (fd < 0) return false;
    sessions_.push_back(session);
    sockets_.push_back(fd);
    return finished;
  }
  std::size_t count() const { return sockets_.size(); }
  std::size_t closedByTheTeacher() const { return ::closedByTheTeacher(sockets_); }

 private:
  SSL_CTX* context_;
  std::uint16_t port_;
  std::vector<int> sockets_;
  std::vector<SSL*> sessions_;
};

class EnrolmentObserver : public LSKSimulatedDeviceObserver {
 public:
  int enrolled = 0;
  void simulatedDeviceDidEnrol(LSKSimulatedDevice&, const LSKSimulatedEnrolment&) override { ++enrolled; }
};

class MXKInvitationFloodRoadTest : public MXKDaemonClassRoad {
 protected:
  // The floods meet the fewest waiting places a session has: those of a
  // class that may hold no more devices than that.
  void SetUp() override {
    MXKDaemonClassRoad::SetUp();
    MXK::P()->userDefaults()->setObjectForKey(
        PFValue(static_cast<std::int64_t>(MXKBroadcastCourseInvitationOperation::kMaximumWaitingDevices)),
        "MaxConcurrentConnections");
  }
  void TearDown() override {
    MXK::P()->userDefaults()->setObjectForKey(PFValue(), "MaxConcurrentConnections");
    MXKDaemonClassRoad::TearDown();
  }
  // A PIN session ("0427") that enrols at once, running, and where its
  // beacon sends devices.
  KXTRemoteTaskOperationRef startInvitation(LSKClassAddress* address) {
    auto broadcast = std::make_shared<MXKBroadcastCourseInvitationRequest>();
    broadcast->setPin("0427");
    broadcast->setAutoEnrollStudents(true);
    auto invitation = start(broadcast);
    EXPECT_TRUE(waitFor([&] { return hub()->invitationSessionIsActive(); }));
    EXPECT_TRUE(waitFor([&] {
      const auto& services = hub()->localNetworkAdvertiser()->netServices();
      return !services.empty() && services.front()->port() > 0;
    }));
    const auto& services = hub()->localNetworkAdvertiser()->netServices();
    *address = {"127.0.0.1", static_cast<std::uint16_t>(services.empty() ? 0 : services.front()->port())};
    return invitation;
  }
  // A device whose student types the PIN `typingDelay` seconds after the
  // invitation shows, dialling `address`; `outcome` hears its enrolment.
  std::shared_ptr<LSKSimulatedDeviceConnection> inviteeDialling(const LSKClassAddress& address, const std::string& name,
                                                                double typingDelay,
                                                                const std::shared_ptr<EnrolmentObserver>& outcome) {
    LSKSimulatedDevice::Configuration configuration;
    configuration.profile = LSKSimulatedDeviceProfile::tabletProfile(++devicesMade_);
    configuration.user = std::make_shared<LSKScriptedStudentUser>(std::string("0427"));
    configuration.timers = std::make_shared<LSKRunLoopTimerPrimitives>();
    configuration.invitationAnswerDelay = typingDelay;
    auto device = LSKSimulatedDevice::deviceWithHome(PFPathByAppendingComponent(PFHomeDirectory(), name), configuration)
                      .value();
    device->addObserver(outcome);
    auto link = std::make_shared<LSKSimulatedDeviceConnection>(device, std::make_shared<LSKFixedClassLocator>(address));
    link->start();
    return link;
  }

 private:
  int devicesMade_ = 0;
};

TEST_F(MXKInvitationFloodRoadTest, SilentPeersPastTheConnectionCountKeepNeitherTheToolNorADeviceWithThePINWaiting) {
  ScopedOpenFileLimit files(3 * kSilentPeers + 1024);
  if (!files.ok()) GTEST_SKIP() << "the open-file limit cannot hold " << kSilentPeers << " connections at both ends";
  ASSERT_GT(kSilentPeers, KXTConnectionLimits::processLimits().maximumConnections);

  ClassPlan plan;
  plan.folder = "flood";
  plan.courseName = "Flooded";
  enrollClass(plan);
  activateClassThroughApp();
  LSKClassAddress address;
  auto invitation = startInvitation(&address);
  ASSERT_GT(address.port, 0);

  // The flood, with one certificate of their own making for all of them.
  SilentPeers silent(LSKIdentity::makeIdentityWithConfiguration(LSKIdentityConfiguration("member.silent")),
                     address.port, kSilentPeers);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return silent.handshaken() + silent.failed() >= 200; }, 60));

  // The tool, in the middle of it: a new connection to the admin socket,
  // and its answer. Local connections have a budget of their own, so the
  // flood's peers, which hold every network place, never keep the tool out;
  // a tool that shared their budget would be refused, not merely slow, so
  // the bounded runs decide this, not a wall-clock figure of a loaded machine.
  auto tool = MXKMentorixDaemonProxy::proxyWithLessonaryAppBundleURLIsLocal(std::nullopt, false);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return tool->currentStateName() == "Connected"; }, 30));
  auto state = tool->operationForRequest(std::make_shared<MXKFetchMentorixDaemonStateRequest>());
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(state);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return state->isFinished(); }, 30));
  EXPECT_EQ(state->error(), nullptr) << PFVerboseDescription(state->error());

  // Every silent peer got through its handshake, and all but the session's
  // bound of waiting devices were closed again.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return silent.done(); }, 120))
      << silent.handshaken() << " handshakes, " << silent.failed() << " failed";
  silent.join();
  EXPECT_EQ(silent.handshaken(), kSilentPeers);
  const std::size_t bound = MXKBroadcastCourseInvitationOperation::kMaximumWaitingDevices;
  EXPECT_TRUE(PFRunMainLoopUntil([&] { return silent.closedByTheTeacher() >= kSilentPeers - bound; }, 30))
      << silent.closedByTheTeacher() << " of " << kSilentPeers << " closed";
  EXPECT_LE(silent.closedByTheTeacher(), kSilentPeers - bound + 1) << "no more than the oldest were closed";

  // A device whose student types the PIN joins at once.
  auto outcome = std::make_shared<EnrolmentObserver>();
  auto link = inviteeDialling(address, "flood/invitee", 0.5, outcome);
  ASSERT_TRUE(waitWhileNotifying([&] { return outcome->enrolled == 1; }));

  // The silent ones still waiting are closed at the answer time-out.
  clock.advance(MXKBroadcastCourseInvitationOperation::kAnswerTimeOut + 1);
  EXPECT_TRUE(PFRunMainLoopUntil([&] { return silent.closedByTheTeacher() == kSilentPeers; }, 30))
      << silent.closedByTheTeacher() << " of " << kSilentPeers;
  link->stop();
  invitation->cancel();
  EXPECT_TRUE(waitWhileNotifying([&] { return invitation->isFinished(); }));
}

}  // namespace

namespace {

// Rolling floods of silent TLS peers over loopback, each at its rate on the
// test's clock, already at the session's bound of waiting devices when a
// student's device comes; its student types the PIN seconds later. The
// device joins, and the flood only pushes out its own.
TEST_F(MXKInvitationFloodRoadTest, AStudentWhoTypesThePINLateJoinsThroughARollingFloodOfSilentPeers) {
  struct Flood {
    const char* name;
    double perSecond;
    double typingDelay;
  };
  const Flood floods[] = {{"30 a second, typed 8 s late", 30, 8}, {"60 a second, typed 2 s late", 60, 2}};
  ScopedOpenFileLimit files(4096);
  if (!files.ok()) GTEST_SKIP() << "the open-file limit cannot hold the flood's connections at both ends";
  ClassPlan plan;
  plan.folder = "rolling";
  plan.courseName = "Rolling";
  enrollClass(plan);
  activateClassThroughApp();
  const std::size_t bound = MXKBroadcastCourseInvitationOperation::kMaximumWaitingDevices;
  for (const auto& flood : floods) {
    SCOPED_TRACE(flood.name);
    LSKClassAddress address;
    auto invitation = startInvitation(&address);
    ASSERT_GT(address.port, 0);
    RollingSilentPeers silent(LSKIdentity::makeIdentityWithConfiguration(LSKIdentityConfiguration("member.rolling")),
                              address.port);
    const auto floodFor = [&](double seconds) {
      for (double elapsed = 0; elapsed < seconds; elapsed += 1 / flood.perSecond) {
        clock.advance(1 / flood.perSecond);
        ASSERT_TRUE(silent.connectOne());
      }
    };
    floodFor((bound + 8) / flood.perSecond);

    auto outcome = std::make_shared<EnrolmentObserver>();
    auto link = inviteeDialling(address, "rolling/invitee-" + std::to_string(&flood - floods), flood.typingDelay, outcome);
    ASSERT_TRUE(waitFor([&] { return link->device()->runningOperationCount() == 1; })) << "the invitation shows";
    floodFor(flood.typingDelay + 1);
    ASSERT_TRUE(waitWhileNotifying([&] { return outcome->enrolled == 1; }));
    EXPECT_GE(silent.closedByTheTeacher(), silent.count() - bound) << "the flood pushed out its own";

    link->stop();
    invitation->cancel();
    EXPECT_TRUE(waitWhileNotifying([&] { return invitation->isFinished(); }));
  }
}

}  // namespace
