// mentorixd-varnix: the program that hosts the teacher daemon. Its main plays
// the platform's extension host: it creates the principal object (which
// installs the primitives before anything else), listens on the admin
// socket, hands each accepted connection over, and runs the main loop until
// SIGTERM or SIGINT (a clean end, status 0) or until the daemon ends the
// process itself (the quit request, or no app needing it: status 0).
// Under a service manager it takes the admin socket the manager passes, which
// stays with the manager when the daemon ends: the next connection starts
// the daemon again.

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/classsession/MXKLessonaryManagerNotifierDelegate.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/core/values/MXKDevicePlatform.h"
#include "MentorixKit/daemon/MXKDaemon.h"
#include "extension_host/MXDAdminSocketHost.h"
#include "extension_host/MXDSocketActivation.h"
#include "LessonaryVersion.h"
#include "extension_host/MentorixExtension.h"
#include "platform/foundation/PFLogBatch.h"
#include "platform/foundation/PFNotificationCenter.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTConnectionLimits.h"
#include "platform/lessonarykit/transport/LSKFixedIPAddressProvider.h"
#include "platform/lessonarykit/discovery/LSKDiscoveryBackend.h"

namespace {
// A large answer (every connected device's record for a listing the app or
// the tool polls) is built and freed within one turn. glibc raises its mmap
// threshold to the size of each such buffer it frees, after which the next
// ones come from the heap and leave it grown and fragmented for as long as
// the daemon runs; a fixed threshold keeps them in mappings of their own,
// handed back whole when freed.
void keepLargeBuffersOutOfTheHeap() {
  constexpr int kLargeBufferBytes = 128 * 1024;
  ::mallopt(M_MMAP_THRESHOLD, kLargeBufferBytes);
}

// A class's devices arrive, leave and come back in bursts, and each
// connection made and ended on the way leaves free memory between the
// objects that stay; glibc hands back only the top of the heap by itself
// (half of the heap stayed free after a class of 250 came back once). Once
// the class's members have not changed for a moment the free pages are
// handed back: one trim (a few milliseconds) per burst, none for the
// requests and reports of a class that stays.
class HeapTrimAfterClassChanges {
 public:
  HeapTrimAfterClassChanges()
      : observer_(PFNotificationCenter::defaultCenter().addObserverForName(
            MXKActiveStudentDevicePairsDidChangeNotificationName, nullptr, nullptr,
            [this](const PFNotification&) { scheduleTrim(); })) {}
  ~HeapTrimAfterClassChanges() {
    observer_->cancel();
    if (timer_) timer_->cancel();
  }
  HeapTrimAfterClassChanges(const HeapTrimAfterClassChanges&) = delete;
  HeapTrimAfterClassChanges& operator=(const HeapTrimAfterClassChanges&) = delete;

 private:
  // Longer than the interval at which the class's changes are told, so a
  // burst that goes on keeps putting the trim off.
  static constexpr double kSettledSeconds = 0.25;
  void scheduleTrim() {
    if (timer_) timer_->cancel();
    timer_ = PFRunLoop::main().scheduleTimer(kSettledSeconds, [this] {
      timer_ = nullptr;
      ::malloc_trim(0);
    });
  }
  PFCancelableRef observer_;
  PFCancelableRef timer_;
};

// Every descriptor the system allows this process: each connection costs
// one, and the listeners keep connections below the soft limit.
void raiseDescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
    mxk_lessonaryGeneral().error("Cannot raise the descriptor limit: %{public}@", std::string(std::strerror(errno)));
}

// LESSONARY_CONNECTION_LIMITS overrides the defaults of the connection limits.
bool applyConnectionLimitsSetting() {
  const char* setting = std::getenv("LESSONARY_CONNECTION_LIMITS");
  if (!setting || !*setting) return true;
  PFErrorRef error;
  auto limits = KXTConnectionLimits::limitsFromSetting(setting, KXTConnectionLimits::processLimits(), &error);
  if (!limits) {
    std::fprintf(stderr, "mentorixd-varnix: LESSONARY_CONNECTION_LIMITS: %s\n", error->localizedDescription().c_str());
    return false;
  }
  KXTConnectionLimits::setProcessLimits(*limits);
  return true;
}

// LESSONARY_CLASS_PORT: the class-session port instead of the standard
// one; 0 takes any free port (the devices find it through discovery).
bool applyClassPortSetting(MXKLessonaryManagerConfiguration& configuration) {
  const char* setting = std::getenv("LESSONARY_CLASS_PORT");
  if (!setting || !*setting) return true;
  char* end = nullptr;
  errno = 0;
  const long port = std::strtol(setting, &end, 10);
  if (errno != 0 || *end != '\0' || port < 0 || port > 65535) {
    std::fprintf(stderr, "mentorixd-varnix: LESSONARY_CLASS_PORT: not a port number: %s\n", setting);
    return false;
  }
  configuration.localNetwork.portNumbers = {static_cast<std::uint16_t>(port)};
  return true;
}

// LESSONARY_IP_ADDRESS: the address this computer gives its devices (where
// shared files are served) instead of its network interface's, such as
// 127.0.0.1 for a class whose devices run on this computer.
bool applyIPAddressSetting(MXKLessonaryManagerConfiguration& configuration) {
  const char* setting = std::getenv("LESSONARY_IP_ADDRESS");
  if (!setting || !*setting) return true;
  unsigned char bytes[sizeof(struct in6_addr)];
  if (::inet_pton(AF_INET, setting, bytes) != 1 && ::inet_pton(AF_INET6, setting, bytes) != 1) {
    std::fprintf(stderr, "mentorixd-varnix: LESSONARY_IP_ADDRESS: not a numeric address: %s\n", setting);
    return false;
  }
  configuration.IPAddressProvider = std::make_shared<LSKFixedIPAddressProvider>(setting);
  return true;
}

sigset_t terminationSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  return signals;
}

constexpr const char* kUsage =
    "usage: mentorixd-varnix [--help | --version]\n"
    "  Serves the teacher daemon on $LESSONARY_HOME/run/mentorixd.sock, or on the socket the service\n"
    "  manager passes (the user unit mentorixd-varnix.socket). It ends by itself once no app needs it.\n";
}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    const std::string option = argv[1];
    if (argc == 2 && (option == "--help" || option == "-h")) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (argc == 2 && option == "--version") {
      std::printf("mentorixd-varnix %s\n", LESSONARY_VERSION);
      return 0;
    }
    std::fprintf(stderr, "mentorixd-varnix: unknown option '%s'\n%s", argc == 2 ? argv[1] : argv[2], kUsage);
    return 2;
  }
  // Blocked before any thread starts, so that every thread inherits the mask
  // and the signals arrive only through the descriptor read on the main loop.
  const sigset_t signals = terminationSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  const int signalDescriptor = ::signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
  if (signalDescriptor < 0) {
    std::fprintf(stderr, "mentorixd-varnix: cannot watch for termination signals: %s\n", std::strerror(errno));
    return 1;
  }

  keepLargeBuffersOutOfTheHeap();
  raiseDescriptorLimit();
  MXKLessonaryManagerConfiguration classSession;
  if (!applyConnectionLimitsSetting() || !applyClassPortSetting(classSession) || !applyIPAddressSetting(classSession)) {
    ::close(signalDescriptor);
    return 1;
  }

  auto extension = std::make_shared<MentorixExtension>();

  const std::string home = PFHomeDirectory();
  PFErrorRef failure;
  const auto passedListener = MXDTakePassedAdminSocket(MXDAdminSocketHost::socketPathInHome(home), &failure);
  if (failure) {
    std::fprintf(stderr, "mentorixd-varnix: %s\n", failure->localizedDescription().c_str());
    ::close(signalDescriptor);
    return 1;
  }
  auto host = MXDAdminSocketHost::startInHome(
      home, [extension](std::shared_ptr<KXTRemoteTransport> transport) { extension->didAcceptAdminTransport(transport); },
      ::getuid(), passedListener, &failure);
  if (!host) {
    std::fprintf(stderr, "mentorixd-varnix: %s\n", failure->localizedDescription().c_str());
    ::close(signalDescriptor);
    return 1;
  }

  // Chosen now rather than when the first class starts, so the log tells at
  // once how the class will be found on the network (and the state dump
  // lists its publications).
  LSKDiscoveryBackend::sharedBackend();

  // The desktop daemon ends itself once no app has needed it for long
  // enough, counted from launch: the daemon starts now, not at the first
  // connection.
  classSession.activity.endsProcessWhenUnneeded = MXKCurrentPlatform() == LSKDevicePlatformVarnix;
  MXKDaemon::setLessonaryManagerConfiguration(std::move(classSession));
  MXKDaemon::sharedDaemon();

  const HeapTrimAfterClassChanges heapTrim;
  auto signalWatch = PFRunLoop::main().watchFileDescriptor(signalDescriptor, PFRunLoop::FdEvent::Readable, [&] {
    signalfd_siginfo info{};
    if (::read(signalDescriptor, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) return;
    mxk_lessonaryGeneral().info("Ending on signal %ld", static_cast<long>(info.ssi_signo));
    host->invalidate();
    PFRunLoop::main().stop();
  });

  PFRunLoop::main().run();
  signalWatch->cancel();
  host->invalidate();
  // A catalog save still waiting or being written on a worker finishes
  // first: the process's libraries are not torn down under a worker that is
  // still writing.
  if (const auto& catalogs = MXKDaemon::sharedDaemon()->courseCatalogController()) {
    if (!PFRunLoop::main().runUntil([&] { return !catalogs->hasUnfinishedSaves(); }, 30.0))
      mxk_lessonaryGeneral().error("Ending with a catalog save unfinished");
  }
  ::close(signalDescriptor);
  // Lines batched per device since the last window are written before the
  // process goes.
  PFLogBatch::flushAll();
  return 0;
}
