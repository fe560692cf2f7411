// lessonary-students: runs simulated student devices in this process and
// keeps them connected to a class (given by address, or found on the local
// network, over mutual TLS; or, with --relay, reached through the relay
// service as this home's relay account), for the demo and for tests and
// benchmarks of the teacher daemon. Each device lives in its own folder of --home and
// is the same device on every run. A line of status is printed as each
// device joins, enrols or fails; SIGINT or SIGTERM ends the run cleanly with
// a summary. Status 0 after a clean end, 1 when the devices cannot be made,
// 2 for a wrong command line.

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/PFURL.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/lessonarykit/LSKCancelable.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/relay/LSKRelayonServiceConfiguration.h"
#include "platform/lessonarykit/student/LSKClassSessionDiscovery.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceCrowd.h"
#include "LessonaryVersion.h"

namespace {
constexpr const char* kUsage =
    "usage: lessonary-students [--address HOST:PORT] [--count N] [--home DIR] [--pin PIN] [--faults LIST]\n"
    "       lessonary-students --relay [--count N] [--home DIR] [--pin PIN] [--faults LIST]\n"
    "       (either form also takes [--answer-delay SECONDS])\n"
    "       (either form also takes [--share-file PATH] [--share-url URL])\n"
    "  --address HOST:PORT  where the teacher's class listens (default: the class found on the\n"
    "                       local network, by its beacon and service)\n"
    "  --count N            devices to run (1 to 10000, default 1)\n"
    "  --home DIR           folder of the devices (default $LESSONARY_HOME/Students)\n"
    "  --pin PIN            the PIN the students type when an invitation shows\n"
    "  --answer-delay SECONDS\n"
    "                       how long a student takes to type the PIN, 0 to 60 (default 0.5;\n"
    "                       0: every student answers at once)\n"
    "  --relay              off the teacher's network: answer invitations through the relay\n"
    "                       service of this home's relay setting, as its account\n"
    "  --faults LIST        KIND[=VALUE][@N%|@N],... with KIND slow, drop, refuse, sleep,\n"
    "                       user-change, reject-invitation, switch-apps, clock-behind,\n"
    "                       clock-ahead, slow-download\n"
    "  --share-file PATH    each student shares this file with the teacher, 2 s after\n"
    "                       the device joins a class (once per run)\n"
    "  --share-url URL      each student shares this web link the same way\n";

// Shares the run's file and link with the teacher once, a little after the
// device has joined its class (the teacher has paired it with its student
// by then).
class ShareWithTeacherOnJoin : public LSKSimulatedDeviceObserver {
 public:
  ShareWithTeacherOnJoin(std::optional<std::pair<std::string, PFData>> file, std::optional<std::string> URL)
      : file_(std::move(file)), URL_(std::move(URL)) {}
  void simulatedDeviceDidJoinClass(LSKSimulatedDevice& device, const FWFControlGroupIdentifierRef&) override {
    if (!sharedDevices_.insert(device.identifier()).second) return;
    std::weak_ptr<LSKSimulatedDevice> weak = device.sharedAs<LSKSimulatedDevice>();
    timers_.push_back(device.configuration().timers->scheduleTimerWithIdentifierTimeIntervalFireHandler(
        "LSKSimulatedDeviceShare", 2.0, [weak, file = file_, URL = URL_] {
          auto strong = weak.lock();
          if (!strong) return;
          std::size_t told = 0;
          if (file) told += strong->shareFileWithTeacher(file->first, file->second);
          if (URL) told += strong->shareURLWithTeacher(*URL, *URL);
          std::fprintf(stdout, "%s shared with the teacher (%zu notices sent)\n", strong->name().c_str(), told);
          std::fflush(stdout);
        }));
  }

 private:
  std::optional<std::pair<std::string, PFData>> file_;
  std::optional<std::string> URL_;
  std::set<std::string> sharedDevices_;
  std::vector<LSKCancelableRef> timers_;
};

int usageError(const std::string& reason) {
  std::fprintf(stderr, "lessonary-students: %s\n%s", reason.c_str(), kUsage);
  return 2;
}

std::optional<std::size_t> parseCount(std::string_view text) {
  if (text.empty() || text.size() > 6) return std::nullopt;
  std::size_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::size_t>(c - '0');
  }
  if (value < 1 || value > LSKSimulatedDeviceCrowd::kMaximumCount) return std::nullopt;
  return value;
}

// Seconds as digits with at most one decimal point, from 0 to 60.
std::optional<double> parseAnswerDelay(std::string_view text) {
  if (text.empty() || text.size() > 8 || text.front() == '.' || text.back() == '.') return std::nullopt;
  double whole = 0, fraction = 0, scale = 1;
  bool afterPoint = false;
  for (char c : text) {
    if (c == '.' && !afterPoint) {
      afterPoint = true;
    } else if (c >= '0' && c <= '9') {
      if (afterPoint) {
        scale /= 10;
        fraction += (c - '0') * scale;
      } else {
        whole = whole * 10 + (c - '0');
      }
    } else {
      return std::nullopt;
    }
  }
  const double value = whole + fraction;
  if (value > 60) return std::nullopt;
  return value;
}

bool usablePIN(std::string_view PIN) {
  if (PIN.empty() || PIN.size() > 32) return false;
  for (char c : PIN) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  }
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  ::setenv("LESSONARY_LOG_LEVEL", "error", 0);

  LSKSimulatedDeviceCrowd::Configuration configuration;
  std::optional<LSKClassAddress> address;
  bool relay = false;
  std::optional<std::pair<std::string, PFData>> shareFile;
  std::optional<std::string> shareURL;
  std::optional<double> answerDelay;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option == "--help" || option == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (option == "--version") {
      std::printf("lessonary-students %s\n", LESSONARY_VERSION);
      return 0;
    }
    if (option == "--relay") {
      relay = true;
      continue;
    }
    static constexpr std::string_view kValueOptions[] = {"--count",  "--home",       "--pin",       "--answer-delay",
                                                         "--address", "--share-file", "--share-url", "--faults"};
    // An unknown word is named as such, wherever it stands.
    if (std::find(std::begin(kValueOptions), std::end(kValueOptions), option) == std::end(kValueOptions))
      return usageError("unknown option " + std::string(option));
    if (i + 1 >= argc) return usageError("missing value for " + std::string(option));
    const std::string_view value = argv[++i];
    if (option == "--count") {
      auto count = parseCount(value);
      if (!count) return usageError("--count takes a number from 1 to 10000");
      configuration.count = *count;
    } else if (option == "--home") {
      if (value.empty()) return usageError("--home takes a folder");
      configuration.homeDirectory = std::string(value);
    } else if (option == "--pin") {
      if (!usablePIN(value)) return usageError("--pin takes 1 to 32 printable characters");
      configuration.PIN = std::string(value);
    } else if (option == "--answer-delay") {
      answerDelay = parseAnswerDelay(value);
      if (!answerDelay) return usageError("--answer-delay takes seconds from 0 to 60");
    } else if (option == "--address") {
      address = LSKClassAddress::addressWithString(value);
      if (!address) return usageError("--address takes HOST:PORT");
    } else if (option == "--share-file") {
      PFErrorRef error;
      auto contents = PFFileManager::defaultManager().contentsAtPath(value, 16u << 20, &error);
      if (!contents) return usageError("cannot read the file to share: " + PFVerboseDescription(error));
      shareFile = std::pair{PFLastPathComponent(value), std::move(*contents)};
    } else if (option == "--share-url") {
      auto url = PFURL::URLWithString(value);
      if (!url || url->scheme().empty()) return usageError("--share-url takes a URL");
      shareURL = std::string(value);
    } else if (option == "--faults") {
      auto faults = LSKSimulatedCrowdFaults::faultsWithString(value);
      if (!faults) {
        const PFValue info(faults.error()->userInfo());
        const std::string* part = info[kLSKInvalidParameterErrorKey].stringValue();
        return usageError("cannot read the fault \"" + (part ? *part : std::string(value)) + "\"");
      }
      configuration.faults = std::move(faults).value();
    }
  }
  if (relay && address) return usageError("--relay and --address exclude each other");
  if (answerDelay) {
    configuration.configure = [delay = *answerDelay](std::size_t, LSKSimulatedDevice::Configuration& device) {
      device.invitationAnswerDelay = delay;
    };
  }
  if (configuration.homeDirectory.empty()) {
    configuration.homeDirectory = PFFileManager::defaultManager().homeDirectory() + "/Students";
  }

  // Blocked before any thread starts, so that the signals arrive only
  // through the descriptor read on the main loop.
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGINT);
  sigaddset(&ending, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);
  // A shell starts a background command with SIGINT ignored, and an ignored
  // signal never reaches the descriptor: the default disposition, blocked,
  // queues it there.
  ::signal(SIGINT, SIG_DFL);
  ::signal(SIGTERM, SIG_DFL);
  ::signal(SIGPIPE, SIG_IGN);
  const int signalDescriptor = ::signalfd(-1, &ending, SFD_CLOEXEC | SFD_NONBLOCK);
  if (signalDescriptor < 0) {
    std::fprintf(stderr, "lessonary-students: cannot watch for signals: %s\n", std::strerror(errno));
    return 1;
  }

  std::shared_ptr<LSKClassSessionDiscovery> discovery;
  std::optional<LSKRelayonServiceConfiguration> relaySetting;
  if (relay) {
    // Every device is a device of the one account of this home's setting.
    PFErrorRef error;
    relaySetting = LSKRelayonServiceConfiguration::currentConfiguration(&error);
    if (!relaySetting) {
      std::fprintf(stderr, "lessonary-students: cannot use the relay service: %s\n",
                   error ? error->localizedDescription().c_str() : "unknown error");
      ::close(signalDescriptor);
      return 1;
    }
    configuration.makeRelayClient = [setting = *relaySetting](const std::shared_ptr<LSKSimulatedDevice>&) {
      return LSKRelayonServiceClient::clientWithConfiguration(setting);
    };
  } else if (address) {
    configuration.locator = std::make_shared<LSKFixedClassLocator>(*address);
  } else {
    // Each device goes to the beacon it looks for: a session of one of its
    // courses, or an invitation while its student has a PIN.
    discovery = std::make_shared<LSKClassSessionDiscovery>();
    configuration.makeLocator = [discovery](const std::shared_ptr<LSKSimulatedDevice>& device) {
      std::weak_ptr<LSKSimulatedDevice> weak = device;
      return std::make_shared<LSKDiscoveryClassLocator>(discovery, [weak](const LSKClassSessionBeaconAdvertisement& beacon) {
        auto strong = weak.lock();
        return strong && strong->wouldJoinClassOfBeacon(beacon);
      });
    };
  }
  // Mutual TLS, as a real device dials.
  configuration.connector = std::make_shared<LSKTLSDeviceTransportConnector>();
  configuration.statusHandler = [](const std::string& line) {
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
  };
  auto crowd = LSKSimulatedDeviceCrowd::crowdWithConfiguration(configuration);
  if (!crowd) {
    std::fprintf(stderr, "lessonary-students: cannot make the devices in %s: %s\n", configuration.homeDirectory.c_str(),
                 crowd.error()->verboseDescription().c_str());
    ::close(signalDescriptor);
    return 1;
  }
  const std::string destination =
      relaySetting ? "the relay service at " + LSKClassAddress{relaySetting->host, relaySetting->port}.stringValue()
      : address    ? address->stringValue()
                   : std::string("the class found on the local network");
  std::fprintf(stdout, "%zu devices in %s connecting to %s\n", configuration.count, configuration.homeDirectory.c_str(),
               destination.c_str());
  std::fflush(stdout);

  bool ended = false;
  auto watch = PFRunLoop::main().watchFileDescriptor(signalDescriptor, PFRunLoop::FdEvent::Readable, [&] {
    signalfd_siginfo info{};
    while (::read(signalDescriptor, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) ended = true;
  });
  std::shared_ptr<ShareWithTeacherOnJoin> sharer;
  if (shareFile || shareURL) {
    sharer = std::make_shared<ShareWithTeacherOnJoin>(shareFile, shareURL);
    for (const auto& device : (*crowd)->devices()) device->addObserver(sharer);
  }
  (*crowd)->start();
  while (!ended) PFRunLoop::main().runUntil([&] { return ended; }, 3600.0);

  const auto summary = (*crowd)->summary();
  (*crowd)->stop();
  // Lets the closing connections go out before the process ends.
  PFRunLoop::main().runUntil([] { return false; }, 0.2);
  watch->cancel();
  ::close(signalDescriptor);
  std::fprintf(stdout, "%s\n", LSKSimulatedDeviceCrowd::summaryText(summary).c_str());
  std::fflush(stdout);
  return 0;
}
