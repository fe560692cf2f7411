#pragma once
// A class of 250 simulated devices joined to the daemon of this process
// over loopback mutual TLS, with an app's daemon proxy on the daemon's Unix
// socket: what the lock benchmarks time their locks against. Each benchmark
// program includes it once.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/classsession/MXKBatchRemoteDevicePairTaskOperation.h"
#include "MentorixKit/classsession/MXKLessonaryManager.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/daemon/MXKDaemon.h"
#include "MentorixKit/protocol/MXKClassSessionRequests.h"
#include "MentorixKit/protocol/MXKCourseRequests.h"
#include "MentorixKit/protocol/MXKCredentialAccessSession.h"
#include "MentorixKit/protocol/MXKDeviceRequestWrappers.h"
#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"
#include "MentorixKit/protocol/MXKPrivateIdentity.h"
#include "MentorixKit/testing/MXKClassRoadStudent.h"
#include "MentorixKit/testing/MXKTestCourse.h"
#include "bench/ClassProcesses.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteConnection.h"
#include "platform/kestrix/KXTRemoteTransport.h"
#include "platform/kestrix/KXTTCPListener.h"
#include "platform/kestrix/KXTTaskClient.h"
#include "platform/kestrix/KXTTaskOperation.h"
#include "platform/kestrix/KXTTaskServer.h"
#include "platform/kestrix/KXTUnixSocketListener.h"
#include "platform/lessonarykit/transport/LSKCurrentPlatformMentorixdTransportProvider.h"
#include "platform/lessonarykit/keychain/LSKIdentity.h"
#include "platform/lessonarykit/keychain/LSKIdentityConfiguration.h"
#include "platform/lessonarykit/keychain/LSKKeychain.h"
#include "platform/lessonarykit/keychain/LSKKeychainProvider.h"
#include "platform/lessonarykit/requests/LSKLockRequest.h"
#include "platform/lessonarykit/keychain/LSKTrustEvaluationPolicies.h"
#include "platform/lessonarykit/discovery/testkit/LSKRecordingDiscoveryBackend.h"
#include "platform/lessonarykit/student/LSKSimulatedDevice.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceConnection.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceProfile.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceTransports.h"

namespace lessonary_bench {

inline constexpr std::size_t kFanOutDevices = 250;

// The processor time of the whole process (every thread).
inline double fanOutCPUSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// With LESSONARY_BENCH_PERF_CONTROL=<control fifo>:<ack fifo> (perf record
// --control fifo:<control>,<ack> -D -1), perf samples only while a figure is
// being measured: the joins and the locks, not the class's set-up;
// LESSONARY_BENCH_PERF_FIGURE=join, lock, lock_first, lock_later, raw_join,
// raw_lock, cycles, cycles_lock, cycles_round, action_lock or tool_lock
// narrows it to one of them (a name before "_" takes in each of its parts).
inline void fanOutProfile(bool on, const char* figure) { lessonary_bench::profileFigure(on, figure); }

inline double fanOutSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

inline bool fanOutWait(const std::function<bool()>& condition) { return PFRunLoop::main().runUntil(condition, 30); }

// Both ends of every connection are in this process: a class of 250 and
// the raw side's 250 beside it take a thousand descriptors and more, past
// the soft limit a shell often gives (1024). Every one the system allows,
// as the daemon program takes for itself.
inline void fanOutRaiseDescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  (void)::setrlimit(RLIMIT_NOFILE, &limit);
}

// What a failure to connect says of the limit (a hard limit of 1024 cannot
// be raised from within).
inline std::string fanOutDescriptorNote() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return "";
  return " (this process may open " + std::to_string(limit.rlim_cur) + " descriptors)";
}

struct FanOutStudent {
  std::shared_ptr<LSKSimulatedDevice> device;
  std::string studentIdentifier;
  std::shared_ptr<LSKSimulatedDeviceConnection> link;
  MXKStudentDevicePairIdentifierRef pair() const {
    return std::make_shared<MXKStudentDevicePairIdentifier>(studentIdentifier, device->identifier());
  }
};

// The daemon's home, in a folder made once per process: the daemon is the
// process's shared one and keeps the home it first found, so every class
// of the process is made there (its devices in a folder of their own) and
// the folder goes when the process ends.
struct FanOutHome {
  FanOutHome() {
    char pattern[] = "/tmp/mxk-lock-fan-out-bench-XXXXXX";
    path = ::mkdtemp(pattern);
    ::setenv("LESSONARY_HOME", path.c_str(), 1);
  }
  ~FanOutHome() { std::filesystem::remove_all(path); }
  static const FanOutHome& shared() {
    static const FanOutHome home;
    return home;
  }
  std::string path;
};

// A class of the daemon's home, its devices' homes in a folder of the
// class's own; the daemon advertises on a free port of a discovery backend
// of its own.
struct FanOutClass {
  FanOutClass() {
    fanOutRaiseDescriptorLimit();
    static int classes = 0;
    home = FanOutHome::shared().path + "/class-" + std::to_string(++classes);
    std::filesystem::create_directories(home);
    MXKLessonaryManagerConfiguration configuration;
    configuration.localNetwork.portNumbers = {0};
    configuration.localNetwork.backend = std::make_shared<LSKRecordingDiscoveryBackend>();
    MXKDaemon::setLessonaryManagerConfiguration(std::move(configuration));
    MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>());
    daemon = MXKDaemon::sharedDaemon();
  }
  ~FanOutClass() { std::filesystem::remove_all(home); }

  std::string prepare() {
    const std::string path = LSKCurrentPlatformMentorixdTransportProvider::socketPath();
    ::mkdir(path.substr(0, path.rfind('/')).c_str(), 0700);
    PFErrorRef error;
    listener = KXTUnixSocketListener::listenAtPath(
        path, [this](std::shared_ptr<KXTRemoteTransport> transport) { daemon->connectAdminTransport(transport); },
        &error);
    if (!listener) return "the daemon cannot listen";
    proxy = MXKMentorixDaemonProxy::proxyWithLessonaryAppBundleURLIsLocal(std::nullopt, false);
    if (!fanOutWait([&] { return proxy->currentStateName() == "Connected"; })) return "the proxy did not connect";

    // A class with a teacher identity and 250 students whose devices are
    // enrolled with its teacher certificate; the daemon trusts theirs.
    auto controller = daemon->courseCatalogController();
    std::vector<std::string> bases;
    for (std::size_t index = 0; index < kFanOutDevices; ++index) bases.push_back("student-" + std::to_string(index + 1));
    courseIdentifier = mxk_addCourseWithTeacherIdentity(*controller, "Physics", bases);
    for (std::size_t index = 0; index < kFanOutDevices; ++index) {
      LSKSimulatedDevice::Configuration deviceConfiguration;
      deviceConfiguration.profile = LSKSimulatedDeviceProfile::profileForIndex(index);
      auto device = LSKSimulatedDevice::deviceWithHome(home + "/Students/device-" + std::to_string(index + 1),
                                                       deviceConfiguration);
      if (!device.ok()) return "a device could not be made";
      FanOutStudent student;
      student.device = device.value();
      student.studentIdentifier = bases[index] + "/" + courseIdentifier->stringValue();
      if (!mxk_enrollSimulatedDevice(*controller, courseIdentifier, *student.device, student.studentIdentifier))
        return "a device could not be enrolled";
      students.push_back(std::move(student));
    }

    // The class starts and every device dials its port over mutual TLS.
    auto activate = std::make_shared<MXKSetActiveControlGroupRequest>();
    activate->setGroupIdentifier(courseIdentifier);
    if (auto started = perform(activate); !started || started->error()) return "the class did not start";
    auto hub = daemon->lessonaryManager();
    if (!fanOutWait([&] {
          const auto& services = hub->localNetworkAdvertiser()->netServices();
          return !services.empty() && services.front()->port() > 0;
        }))
      return "the class is not advertised";
    const LSKClassAddress address{"127.0.0.1",
                                  static_cast<std::uint16_t>(hub->localNetworkAdvertiser()->netServices().front()->port())};
    auto locator = std::make_shared<LSKFixedClassLocator>(address);
    const double joinStart = fanOutSeconds();
    const double joinCPUStart = fanOutCPUSeconds();
    fanOutProfile(true, "join");
    for (auto& student : students) {
      student.link = std::make_shared<LSKSimulatedDeviceConnection>(student.device, locator);
      student.link->start();
    }
    if (!fanOutWait([&] { return hub->studentDevicePairsForCourseWithIdentifier(*courseIdentifier).size() == kFanOutDevices; }))
      return "not every device joined" + fanOutDescriptorNote();
    joinSeconds = fanOutSeconds() - joinStart;
    fanOutProfile(false, "join");
    joinCPUSeconds = fanOutCPUSeconds() - joinCPUStart;
    return "";
  }

  void end() {
    for (auto& student : students) {
      if (student.link) student.link->stop();
      student.device->dropConnections();
    }
    if (proxy) perform(std::make_shared<MXKSetActiveControlGroupRequest>());
    auto hub = daemon->lessonaryManager();
    fanOutWait([&] { return hub->connectionManagers().empty(); });
    if (listener) listener->invalidate();
    PFRunLoop::main().runPending();
  }

  KXTRemoteTaskOperationRef perform(std::shared_ptr<KXTTaskRequest> request) {
    auto operation = proxy->operationForRequest(std::move(request));
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
    if (!fanOutWait([&] { return operation->isFinished(); })) return nullptr;
    return operation;
  }

  std::string home;
  std::shared_ptr<MXKDaemon> daemon;
  std::shared_ptr<KXTUnixSocketListener> listener;
  std::shared_ptr<MXKMentorixDaemonProxy> proxy;
  FWFControlGroupIdentifierRef courseIdentifier;
  std::vector<FanOutStudent> students;
  double joinSeconds = 0;
  double joinCPUSeconds = 0;
};

}  // namespace lessonary_bench
