// The shared scenario through real DNS-SD: an Avahi daemon of the test's own,
// on the system bus of the test's own, in a network namespace the test makes
// (only loopback, with multicast), so nothing is ever announced on the
// machine's network. The test runs itself again under unshare; the inner run
// sets the namespace up, runs the scenario and stops what it started. Where
// namespaces cannot be made (not root, no unshare) the test is skipped with
// the reason, or fails when LESSONARY_REQUIRE_NETWORK_NAMESPACE=1 (CI).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <fstream>
#include <memory>

#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/testing/PFTestProcess.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/lessonarykit/discovery/LSKAvahiDiscoveryBackend.h"
#include "LSKDiscoveryScenario.h"

using namespace lsk_discovery_test;

namespace {

constexpr const char* kInnerRun = "LSK_AVAHI_TEST_IN_NAMESPACE";
// The outer run's network namespace: the inner run starts no daemon unless
// its own is another one, so a stray variable can never bring Avahi up on
// the machine's network.
constexpr const char* kOuterNetworkNamespace = "LSK_AVAHI_TEST_OUTER_NET_NAMESPACE";
constexpr const char* kUnshare = "/usr/bin/unshare";
constexpr const char* kDBusDaemon = "/usr/bin/dbus-daemon";
constexpr const char* kAvahiDaemon = "/usr/sbin/avahi-daemon";

bool executable(const char* path) { return ::access(path, X_OK) == 0; }

std::string selfPath() {
  char buffer[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

std::string currentTestName() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::string(info->test_suite_name()) + "." + info->name();
}

// Skipped where it cannot run, failed instead when CI asks for it.
#define SKIP_OR_FAIL(reason)                                                                   \
  do {                                                                                         \
    const char* required = std::getenv("LESSONARY_REQUIRE_NETWORK_NAMESPACE");                 \
    if (required && std::string(required) == "1") FAIL() << (reason);                          \
    GTEST_SKIP() << (reason);                                                                  \
  } while (0)

bool writeText(const std::string& path, const std::string& text) {
  return PFFileManager::defaultManager().writeDataAtomically(PFDataFromString(text), path, 0644);
}

// Loopback up, with multicast, as mDNS needs.
bool bringUpLoopback(std::string* why) {
  const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) return *why = "socket: " + std::string(strerror(errno)), false;
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool ok = ::ioctl(s, SIOCGIFFLAGS, &request) == 0;
  request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_MULTICAST);
  ok = ok && ::ioctl(s, SIOCSIFFLAGS, &request) == 0;
  if (!ok) *why = "SIOCSIFFLAGS on lo: " + std::string(strerror(errno));
  ::close(s);
  return ok;
}

// The daemons of the inner run, stopped (TERM, then reaped) in reverse order.
class NamespaceDaemons {
 public:
  bool start(std::string* why) {
    // A private /run (the mount namespace is ours): avahi-daemon keeps its pid
    // file and socket there, and the machine's /run stays untouched.
    if (::mount("tmpfs", "/run", "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0)
      return *why = "mount /run: " + std::string(strerror(errno)), false;
    ::mkdir("/run/avahi-daemon", 0755);
    if (!bringUpLoopback(why)) return false;

    folder_ = PFPathByAppendingComponent(PFHomeDirectory(), "namespace");
    EXPECT_TRUE(PFFileManager::defaultManager().createDirectoryAtPath(folder_, true, 0700));
    const std::string socket = folder_ + "/system_bus_socket";
    const std::string busConfig = folder_ + "/system-bus.conf";
    const std::string avahiConfig = folder_ + "/avahi-daemon.conf";
    writeText(busConfig,
              "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
              " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
              "<busconfig>\n"
              "  <type>system</type>\n"
              "  <listen>unix:path=" + socket + "</listen>\n"
              "  <auth>EXTERNAL</auth>\n"
              "  <policy context=\"default\">\n"
              "    <allow user=\"*\"/>\n"
              "    <allow own=\"*\"/>\n"
              "    <allow send_type=\"method_call\"/>\n"
              "    <allow send_destination=\"*\"/>\n"
              "    <allow receive_sender=\"*\"/>\n"
              "  </policy>\n"
              "</busconfig>\n");
    writeText(avahiConfig,
              "[server]\nhost-name=lessonary-namespace\nuse-ipv4=yes\nuse-ipv6=yes\nallow-interfaces=lo\n"
              "enable-dbus=yes\nratelimit-interval-usec=1000000\nratelimit-burst=1000\n"
              "[wide-area]\nenable-wide-area=no\n"
              "[publish]\npublish-hinfo=no\npublish-workstation=no\n"
              "[reflector]\nenable-reflector=no\n");

    const std::string address = "unix:path=" + socket;
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
    PFTestProcess::Options options;
    options.mergeErrorIntoOutput = true;
    options.environment = {"DBUS_SYSTEM_BUS_ADDRESS=" + address};
    bus_ = std::make_unique<PFTestProcess>(folder_ + "/dbus",
                                           std::vector<std::string>{kDBusDaemon, "--config-file=" + busConfig, "--nofork",
                                                                    "--nopidfile", "--nosyslog"},
                                           options);
    if (!PFRunMainLoopUntil([&] { return ::access(socket.c_str(), F_OK) == 0 || bus_->exited(); }) ||
        bus_->exited())
      return *why = "the test's system bus did not start: " + bus_->standardOutput(), false;

    avahi_ = std::make_unique<PFTestProcess>(folder_ + "/avahi",
                                             std::vector<std::string>{kAvahiDaemon, "-f", avahiConfig, "--no-drop-root",
                                                                      "--no-chroot", "--no-rlimits", "--no-proc-title"},
                                             options);
    return true;
  }

  // A client of the test's daemon whose server runs (host name established).
  // The daemon is asked only once it says its start is complete: a call that
  // reaches it while it is still setting up its bus connection can go
  // unanswered until the bus's own reply time-out.
  std::shared_ptr<LSKAvahiDiscoveryBackend> client(std::string* why) {
    const bool started = PFRunMainLoopUntil(
        [&] { return avahi_->exited() || avahi_->standardOutput().find("Server startup complete") != std::string::npos; });
    if (!started || avahi_->exited()) {
      *why = "the test's Avahi daemon did not start:\n" + avahi_->standardOutput() + "\nthe bus said:\n" +
             bus_->standardOutput();
      return nullptr;
    }
    PFErrorRef error;
    auto backend = LSKAvahiDiscoveryBackend::make(&error);
    if (!backend) {
      *why = "the test's Avahi daemon did not answer: " + error->verboseDescription();
      return nullptr;
    }
    if (!PFRunMainLoopUntil([&] { return backend->isServerRunning(); })) {
      *why = "the test's Avahi daemon does not run its server";
      return nullptr;
    }
    return backend;
  }

  std::string avahiLog() const { return avahi_ ? avahi_->standardOutput() : std::string(); }

  ~NamespaceDaemons() {
    for (auto* process : {avahi_.get(), bus_.get()}) {
      if (!process || process->exited()) continue;
      process->signal(SIGTERM);
      process->waitForExitStatus();
    }
  }

 private:
  std::string folder_;
  std::unique_ptr<PFTestProcess> bus_;
  std::unique_ptr<PFTestProcess> avahi_;
};

// The identity of this process's network namespace ("net:[inode]").
std::string networkNamespace() {
  char target[64] = {};
  const ssize_t length = ::readlink("/proc/self/ns/net", target, sizeof target - 1);
  return length > 0 ? std::string(target, static_cast<size_t>(length)) : std::string();
}

void runInsideNamespace() {
  const char* outer = std::getenv(kOuterNetworkNamespace);
  const std::string own = networkNamespace();
  ASSERT_TRUE(outer && *outer && !own.empty() && own != outer)
      << "not in a private network namespace (" << own << "); no daemon is started";
  NamespaceDaemons daemons;
  std::string why;
  ASSERT_TRUE(daemons.start(&why)) << why;
  auto teacher = daemons.client(&why);
  ASSERT_TRUE(teacher) << why;
  auto student = LSKAvahiDiscoveryBackend::make(nullptr);
  ASSERT_TRUE(student);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return student->isServerRunning(); }));
  runDiscoveryScenario(teacher, student, 15);
  if (::testing::Test::HasFailure()) std::cerr << "avahi-daemon said:\n" << daemons.avahiLog();
}

}  // namespace

TEST(LSKAvahiDiscovery, ScenarioInAPrivateNetworkNamespace) {
  if (const char* inner = std::getenv(kInnerRun); inner && std::string(inner) == "1") return runInsideNamespace();

  if (::geteuid() != 0) SKIP_OR_FAIL("making a network namespace needs root; the Avahi scenario did not run");
  for (const char* tool : {kUnshare, kDBusDaemon, kAvahiDaemon})
    if (!executable(tool)) SKIP_OR_FAIL(std::string(tool) + " is missing (scripts/setup installs it)");
  const std::vector<std::string> unshare = {kUnshare, "--net", "--mount", "--pid", "--fork", "--mount-proc"};
  {
    auto probe = unshare;
    probe.push_back("/bin/true");
    PFTestProcess check(PFHomeDirectory() + "/unshare-check", probe, {{}, true});
    if (check.waitForExitStatus() != 0)
      SKIP_OR_FAIL("namespaces cannot be made here: " + check.standardOutput());
  }
  // The inner run is process 1 of its own process namespace: whatever it
  // started ends with it, even if it crashes.
  auto command = unshare;
  command.push_back(selfPath());
  command.push_back("--gtest_filter=" + currentTestName());
  PFTestProcess inner(PFHomeDirectory() + "/avahi-inner", command, {{std::string(kInnerRun) + "=1", std::string(kOuterNetworkNamespace) + "=" + networkNamespace()}, true});
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return inner.exited(); })) << inner.standardOutput();
  const int status = inner.waitForExitStatus();
  const std::string output = inner.standardOutput();
  EXPECT_EQ(status, 0) << output;
  EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}
