// The daemon program's resident memory with a class of 250 devices: the
// class (a teacher identity, 250 students whose device certificates it
// trusts, the devices enrolled) is written into a fresh home before
// mentorixd-varnix starts; its resident memory is read idle, then with the
// class started and all 250 devices of lessonary-students connected over
// loopback TLS (found through the home's discovery folder). Reported as
// counters in KiB: idle, with the devices, their ratio and the cost of one
// connected device, and the resident memory with the devices against the
// 48 MB it may take ("rss_vs_goal"). The timed figure is how long the 250
// took to join, also against the second they may take ("join_vs_goal").

#include <benchmark/benchmark.h>

#if defined(MXD_DAEMON_PATH) && defined(LESSONARY_STUDENTS_PATH)
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/core/files/MXKFileManagerAdditions.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/storage/MXKFileBackedObjectStore.h"
#include "MentorixKit/protocol/MXKClassSessionRequests.h"
#include "MentorixKit/protocol/MXKCourseRequests.h"
#include "MentorixKit/protocol/MXKCredentialAccessSession.h"
#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"
#include "MentorixKit/protocol/MXKPrivateIdentity.h"
#include "MentorixKit/testing/MXKTestCourse.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/lessonarykit/keychain/LSKIdentity.h"
#include "platform/lessonarykit/keychain/LSKKeychain.h"
#include "platform/lessonarykit/keychain/LSKKeychainProvider.h"
#include "platform/lessonarykit/student/LSKSimulatedDevice.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceProfile.h"

extern char** environ;

namespace {

constexpr std::size_t kMemoryDevices = 250;

double memorySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Starts a program with this process's environment and these settings in
// place of its own; its output goes nowhere.
pid_t spawnQuietly(std::vector<std::string> arguments, const std::vector<std::string>& settings) {
  std::vector<std::string> environment = settings;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    bool replaced = false;
    for (const auto& setting : settings)
      replaced = replaced || text.starts_with(setting.substr(0, setting.find('=') + 1));
    if (!replaced) environment.emplace_back(text);
  }
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

void stopProcess(pid_t pid, int signal) {
  if (pid <= 0) return;
  ::kill(pid, signal);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

long statusKiB(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(field + ":")) return std::stol(line.substr(field.size() + 1));
  return -1;
}

// The class as the daemon of the home finds it, and the devices' homes
// where lessonary-students keeps them; its identifier, or none.
FWFControlGroupIdentifierRef writeEnrolledClass(const std::string& studentsFolder) {
  return mxk_writeEnrolledClass("Physics", studentsFolder, kMemoryDevices);
}

void BM_DaemonMemoryIdleAndWith250ConnectedDevices(benchmark::State& state) {
  char pattern[] = "/tmp/mxk-daemon-memory-bench-XXXXXX";
  const std::string home = ::mkdtemp(pattern);
  ::setenv("LESSONARY_HOME", home.c_str(), 1);
  MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>());
  const std::string studentsFolder = home + "/Students";
  const auto course = writeEnrolledClass(studentsFolder);
  pid_t daemon = -1, crowd = -1;
  std::shared_ptr<MXKMentorixDaemonProxy> proxy;
  auto finish = [&](const char* problem) {
    stopProcess(crowd, SIGINT);
    proxy.reset();
    stopProcess(daemon, SIGTERM);
    PFRunLoop::main().runPending();
    std::filesystem::remove_all(home);
    if (problem) state.SkipWithError(problem);
  };
  if (!course) return finish("the class could not be written");
  daemon = spawnQuietly({MXD_DAEMON_PATH}, {"LESSONARY_HOME=" + home, "LESSONARY_LOG_LEVEL=none", "LESSONARY_CLASS_PORT=0"});
  if (daemon < 0) return finish("the daemon did not start");
  const std::string socket = home + "/run/mentorixd.sock";
  if (!PFRunLoop::main().runUntil([&] { return std::filesystem::exists(socket); }, 10))
    return finish("the daemon does not listen");
  proxy = MXKMentorixDaemonProxy::proxyWithLessonaryAppBundleURLIsLocal(std::nullopt, false);
  if (!PFRunLoop::main().runUntil([&] { return proxy->currentStateName() == "Connected"; }, 10))
    return finish("no connection to the daemon");
  auto perform = [&](std::shared_ptr<KXTTaskRequest> request) -> KXTRemoteTaskOperationRef {
    auto operation = proxy->operationForRequest(std::move(request));
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
    if (!PFRunLoop::main().runUntil([&] { return operation->isFinished(); }, 10)) return nullptr;
    return operation;
  };
  // Idle: answering, no class running.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const long idle = statusKiB(daemon, "VmRSS");

  auto activate = std::make_shared<MXKSetActiveControlGroupRequest>();
  activate->setGroupIdentifier(course);
  if (auto started = perform(activate); !started || started->error()) return finish("the class did not start");
  std::size_t connected = 0;
  double joined = 0;
  for (auto _ : state) {
    const double start = memorySeconds();
    crowd = spawnQuietly({LESSONARY_STUDENTS_PATH, "--count", std::to_string(kMemoryDevices), "--home", studentsFolder},
                         {"LESSONARY_LOG_LEVEL=none"});
    if (crowd < 0) return finish("lessonary-students did not start");
    double lastAsk = 0;
    PFRunLoop::main().runUntil(
        [&] {
          if (memorySeconds() - lastAsk < 0.05) return false;
          lastAsk = memorySeconds();
          auto fetched = perform(std::make_shared<MXKFetchDevicesRequest>());
          auto result = fetched ? std::dynamic_pointer_cast<MXKFetchDevicesResultObject>(fetched->resultObject()) : nullptr;
          connected = result && result->connectedDevices() ? result->connectedDevices()->size() : 0;
          return connected >= kMemoryDevices;
        },
        40);
    joined = memorySeconds() - start;
    state.SetIterationTime(joined);
  }
  if (connected < kMemoryDevices) return finish("not every device connected");
  // Settled: the devices' first answers are in.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const long with = statusKiB(daemon, "VmRSS");
  state.counters["idle_rss_KiB"] = static_cast<double>(idle);
  state.counters["rss_250_devices_KiB"] = static_cast<double>(with);
  state.counters["peak_rss_KiB"] = static_cast<double>(statusKiB(daemon, "VmHWM"));
  state.counters["with_devices_vs_idle"] = idle > 0 ? static_cast<double>(with) / static_cast<double>(idle) : 0;
  state.counters["KiB_per_device"] = static_cast<double>(with - idle) / static_cast<double>(kMemoryDevices);
  state.counters["rss_vs_goal"] = static_cast<double>(with) * 1024 / 48e6;
  state.counters["join_vs_goal"] = joined / 1.0;
  perform(std::make_shared<MXKSetActiveControlGroupRequest>());
  finish(nullptr);
}
BENCHMARK(BM_DaemonMemoryIdleAndWith250ConnectedDevices)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
#endif
