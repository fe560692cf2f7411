// A class of 250 devices as the teacher meets it: mentorixd-varnix (at its
// default log level, info), the devices of lessonary-students and the tool
// each a process of its own on a core of its own (LESSONARY_BENCH_CORES,
// "daemon,devices,client", by default "1,2,3"; this process is the
// client's). The class (a teacher identity, 250 students whose device
// certificates it trusts, the devices enrolled) is written into a fresh home
// before the daemon starts.
// Each round repeats, five times, in this order:
//   - the raw limit: 250 mutual TLS round trips of the lock's wire size in
//     openssl-raw-limit (OpenSSL alone, its teacher's side on the daemon's
//     core, its devices' on theirs); its wall time and the CPU of its
//     teacher's side alone;
//   - `lessonary` with nothing to do (its start, wall);
//   - `lessonary mxk instruct - unlock` of every connected device, then
//     `lock` twice: the first changes every device (the teacher's lock), the
//     second finds them locked; the wall time of each and the daemon's CPU
//     over it (every thread's run time, /proc/<pid>/task/*/schedstat);
//   - the same lock (finding the devices locked) from the app-side client,
//     an MXKMentorixDaemonProxy of this process: one request per device,
//     all sent together.
// The round's figures are the medians of the five, each ratio the median of
// the five repetitions' ratios. The cores of this machine change speed by a
// third from one second to the next, and one try of each would compare
// those moments as often as the code: the parts of one repetition meet the
// same cores, and the median leaves out the repetitions a change fell in.
// Counters, each a ratio within a repetition: "daemon_cpu_vs_raw_cpu" (the
// daemon's CPU for the changing lock / the raw teacher's CPU for its round
// trips), "tool_lock_vs_raw" (the changing lock's wall minus the tool's
// no-op / the raw round trips' wall), "first_vs_later" (the changing lock's
// wall / the later's), "client_lock_vs_raw" (the app-side client's lock /
// the raw round trips' wall), and the figures themselves in milliseconds. The
// raw handshakes (250 dialled at once, each with one round trip) and the
// class's join are timed once, when the class is set up.
// Over class sizes (50, 250, 500; a fresh home, daemon and devices' process
// each round): N students typing the PIN of an invitation at once, the
// teacher's `lessonary mxk invite <PIN>` enrolling them, until all N are in
// the class enrolled, against N raw handshakes with one round trip, and the
// daemon's memory after; and the daemon's memory with N devices enrolled
// before the class connected, to compare the two ways of enrolling.

#include <benchmark/benchmark.h>

#if defined(MXD_DAEMON_PATH) && defined(LESSONARY_STUDENTS_PATH) && defined(LESSONARY_TOOL_PATH) && \
    defined(OPENSSL_RAW_LIMIT_PATH)
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/core/files/MXKFileManagerAdditions.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/storage/MXKFileBackedObjectStore.h"
#include "MentorixKit/protocol/MXKClassSessionRequests.h"
#include "MentorixKit/protocol/MXKCourseRequests.h"
#include "MentorixKit/protocol/MXKDaemonControlRequests.h"
#include "MentorixKit/protocol/MXKDaemonState.h"
#include "MentorixKit/protocol/MXKDeviceRequestWrappers.h"
#include "MentorixKit/protocol/MXKLessonaryManagerState.h"
#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"
#include "MentorixKit/protocol/MXKPreferences.h"
#include "MentorixKit/testing/MXKTestCourse.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/PFUserDefaults.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTTaskClient.h"
#include "platform/kestrix/KXTTaskOperation.h"
#include "platform/lessonarykit/requests/LSKLockRequest.h"
#include "bench/ClassProcesses.h"

namespace {

using namespace lessonary_bench;

constexpr std::size_t kClassDevices = 250;
const char* const kLockLabel = "Ms. Ada Quill";
constexpr int kRepetitionsPerRound = 5;

// Runs the main loop until every operation has finished (false when one
// has not within 30 s).
bool waitForAll(const std::vector<KXTRemoteTaskOperationRef>& operations) {
  return PFRunLoop::main().runUntil(
      [&] {
        for (const auto& operation : operations)
          if (!operation->isFinished()) return false;
        return true;
      },
      30);
}

// Starts mentorixd-varnix on the home, on its core; an empty text once it
// listens on its admin socket.
std::string startDaemon(const std::string& home, int core, pid_t& daemon) {
  return lessonary_bench::startDaemon(MXD_DAEMON_PATH, home, core, daemon);
}

// The raw limit at the class's wire size: a lock request as the tool's
// admin request carries it to a device and the device's answer, framed as
// the class connection frames them (measured on this build's wire).
constexpr std::size_t kLockRequestBytes = 600, kLockAnswerBytes = 200;

std::string startRaw(RawLimit& raw, std::size_t count, const std::vector<int>& cores) {
  return raw.start(OPENSSL_RAW_LIMIT_PATH, count, kLockRequestBytes, kLockAnswerBytes, cores[0], cores[1]);
}

// The class, its daemon and devices, the raw side beside them; made once
// for every round, ended with the process.
struct Classroom {
  std::string home, problem;
  std::vector<int> cores = benchCores();
  pid_t daemon = -1, crowd = -1;
  std::string deviceList;
  double joinSeconds = 0, rawJoinSeconds = 0;
  long daemonRSS = 0;
  RawLimit raw;
  std::shared_ptr<MXKMentorixDaemonProxy> proxy;

  Classroom() { problem = setUp(); }
  ~Classroom() {
    proxy.reset();
    PFRunLoop::main().runPending();
    stopProcess(crowd, SIGINT);
    stopProcess(daemon, SIGTERM);
    if (!home.empty()) std::filesystem::remove_all(home);
  }

  Spawned tool(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), LESSONARY_TOOL_PATH);
    return Spawned{arguments, {"LESSONARY_HOME=" + home, "LESSONARY_LOG_LEVEL=error", "LESSONARY_BEING_TESTED=0"},
                   "/dev/null", "/dev/null", cores[2]};
  }

  // The tool's exit status and standard output.
  std::pair<int, std::string> runTool(Spawned what) const {
    what.output = home + "/tool-output";
    const pid_t pid = spawn(what);
    if (pid < 0) return {-1, ""};
    const int status = waitFor(pid);
    return {status, readFile(what.output)};
  }

  std::string setUp() {
    char pattern[] = "/tmp/mxk-class-as-met-bench-XXXXXX";
    home = ::mkdtemp(pattern);
    ::setenv("LESSONARY_HOME", home.c_str(), 1);
    pin(0, cores[2]);
    MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>());
    const std::string studentsFolder = home + "/Students";
    const auto course = mxk_writeEnrolledClass("Physics", studentsFolder, kClassDevices);
    if (!course) return "the class could not be written";
    if (const auto problem = startDaemon(home, cores[0], daemon); !problem.empty()) return problem;
    if (runTool(tool({"mxk", "start", course->stringValue()})).first != 0) return "the class did not start";
    const double start = wallSeconds();
    if (const auto problem = connectDevices(studentsFolder); !problem.empty()) return problem;
    joinSeconds = wallSeconds() - start;
    std::ofstream(home + "/devices") << deviceList;
    proxy = MXKMentorixDaemonProxy::proxyWithLessonaryAppBundleURLIsLocal(std::nullopt, false);
    if (!PFRunLoop::main().runUntil([&] { return proxy->currentStateName() == "Connected"; }, 10))
      return "no connection to the daemon";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::ifstream status("/proc/" + std::to_string(daemon) + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.starts_with("VmRSS:")) daemonRSS = std::stol(line.substr(6));
    return setUpRaw();
  }

  // Starts the class's devices and waits until the daemon lists every one
  // of them connected (the list kept in `deviceList`).
  std::string connectDevices(const std::string& studentsFolder) {
    const double start = wallSeconds();
    crowd = spawn(Spawned{{LESSONARY_STUDENTS_PATH, "--count", std::to_string(kClassDevices), "--home", studentsFolder},
                          {"LESSONARY_LOG_LEVEL=none"}, "/dev/null", "/dev/null", cores[1]});
    if (crowd < 0) return "lessonary-students did not start";
    while (wallSeconds() - start < 60) {
      if (connectedCount() >= kClassDevices) return "";
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "not every device connected";
  }

  std::size_t connectedCount() {
    deviceList = runTool(tool({"mxk", "connectedDevices"})).second;
    return static_cast<std::size_t>(std::count(deviceList.begin(), deviceList.end(), '\n'));
  }

  // The devices leave (their process ends) and, once the daemon lists none,
  // come back; an empty text once every one is connected again.
  std::string reconnectDevices() {
    stopProcess(crowd, SIGINT);
    const double start = wallSeconds();
    while (connectedCount() > 0) {
      if (wallSeconds() - start > 60) return "the devices did not leave";
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return connectDevices(home + "/Students");
  }

  std::string setUpRaw() {
    const std::string problem = startRaw(raw, kClassDevices, cores);
    rawJoinSeconds = raw.handshakes().wall;
    return problem;
  }

  // The wall of one tool command over the device list and the daemon's CPU
  // over it; none when the tool failed.
  std::optional<std::pair<double, double>> instruct(const std::vector<std::string>& what, const char* figure = "") {
    std::vector<std::string> arguments{"mxk", "instruct", "-"};
    arguments.insert(arguments.end(), what.begin(), what.end());
    auto spawned = tool(arguments);
    spawned.input = home + "/devices";
    profileFigure(true, figure);
    const double cpuStart = processCPUSeconds(daemon), start = wallSeconds();
    const auto [status, output] = runTool(spawned);
    const std::pair<double, double> spent{wallSeconds() - start, processCPUSeconds(daemon) - cpuStart};
    profileFigure(false, figure);
    if (status != 0 || output.find(std::to_string(kClassDevices) + " devices: " + std::to_string(kClassDevices) +
                                   " succeeded, 0 failed") == std::string::npos)
      return std::nullopt;
    return spent;
  }

  // The wall of a lock of every device from the app-side client and the
  // daemon's CPU over it; none when one failed.
  std::optional<std::pair<double, double>> clientLock() {
    std::vector<KXTRemoteTaskOperationRef> operations;
    const double cpuStart = processCPUSeconds(daemon), start = wallSeconds();
    std::stringstream devices(deviceList);
    for (std::string device; std::getline(devices, device);) {
      auto lock = std::make_shared<LSKLockRequest>();
      lock->setLockedByLabel(kLockLabel);
      auto wrapper = std::make_shared<MXKRemoteDeviceRequest>();
      wrapper->setDeviceIdentifier(device);
      wrapper->setRemoteRequest(lock);
      operations.push_back(proxy->operationForRequest(wrapper));
      KXTOperationQueue::lsk_backgroundQueue()->addOperation(operations.back());
    }
    const bool done = waitForAll(operations);
    const std::pair<double, double> spent{wallSeconds() - start, processCPUSeconds(daemon) - cpuStart};
    bool failed = !done || operations.size() != kClassDevices;
    for (const auto& operation : operations) failed = failed || operation->error() != nullptr;
    if (failed) return std::nullopt;
    return spent;
  }
};

Classroom& classroom() {
  static Classroom room;
  return room;
}

void BM_ClassOf250AsTheTeacherMeetsIt(benchmark::State& state) {
  auto& room = classroom();
  if (!room.problem.empty()) return state.SkipWithError(room.problem.c_str());
  // Each figure of a round is the median of its repetitions; each ratio the
  // median of the ratios within a repetition.
  std::vector<double> rawWall, rawCPU, noOp, firstWall, laterWall, firstCPU, laterCPU, clientWall, clientCPU, cpuVsRaw,
      toolVsRaw, firstVsLater, clientVsRaw;
  for (auto _ : state) {
    for (auto* figures : {&rawWall, &rawCPU, &noOp, &firstWall, &laterWall, &firstCPU, &laterCPU, &clientWall, &clientCPU,
                          &cpuVsRaw, &toolVsRaw, &firstVsLater, &clientVsRaw})
      figures->clear();
    for (int repetition = 0; repetition < kRepetitionsPerRound; ++repetition) {
      const auto raw = room.raw.round();
      if (!raw) return state.SkipWithError("a raw round trip failed");
      const double toolStart = wallSeconds();
      if (room.runTool(room.tool({})).first < 0) return state.SkipWithError("the tool did not run");
      const double nothing = wallSeconds() - toolStart;
      // The teacher's lock changes the devices: each repetition unlocks
      // them first.
      if (!room.instruct({"unlock"})) return state.SkipWithError("the devices did not unlock");
      const auto first = room.instruct({"lock", "Ms.", "Ada", "Quill"}, "lock_first");
      const auto later = room.instruct({"lock", "Ms.", "Ada", "Quill"}, "lock_later");
      if (!first || !later) return state.SkipWithError("the devices did not lock");
      const auto client = room.clientLock();
      if (!client) return state.SkipWithError("the app-side client's lock failed");
      rawWall.push_back(raw->wall);
      rawCPU.push_back(raw->cpu);
      noOp.push_back(nothing);
      firstWall.push_back(first->first);
      firstCPU.push_back(first->second);
      laterWall.push_back(later->first);
      laterCPU.push_back(later->second);
      clientWall.push_back(client->first);
      clientCPU.push_back(client->second);
      cpuVsRaw.push_back(raw->cpu > 0 ? first->second / raw->cpu : 0);
      toolVsRaw.push_back(raw->wall > 0 ? (first->first - nothing) / raw->wall : 0);
      firstVsLater.push_back(later->first > 0 ? first->first / later->first : 0);
      clientVsRaw.push_back(raw->wall > 0 ? client->first / raw->wall : 0);
    }
    state.SetIterationTime(medianOf(firstWall));
  }
  state.counters["raw_round_trips_ms"] = medianOf(rawWall) * 1e3;
  state.counters["raw_teacher_cpu_ms"] = medianOf(rawCPU) * 1e3;
  state.counters["tool_noop_ms"] = medianOf(noOp) * 1e3;
  state.counters["first_lock_ms"] = medianOf(firstWall) * 1e3;
  state.counters["later_lock_ms"] = medianOf(laterWall) * 1e3;
  state.counters["first_lock_daemon_cpu_ms"] = medianOf(firstCPU) * 1e3;
  state.counters["later_lock_daemon_cpu_ms"] = medianOf(laterCPU) * 1e3;
  state.counters["daemon_cpu_vs_raw_cpu"] = medianOf(cpuVsRaw);
  state.counters["tool_lock_vs_raw"] = medianOf(toolVsRaw);
  state.counters["first_vs_later"] = medianOf(firstVsLater);
  state.counters["client_lock_ms"] = medianOf(clientWall) * 1e3;
  state.counters["client_lock_daemon_cpu_ms"] = medianOf(clientCPU) * 1e3;
  state.counters["client_lock_vs_raw"] = medianOf(clientVsRaw);
  state.counters["join_s"] = room.joinSeconds;
  state.counters["raw_join_s"] = room.rawJoinSeconds;
  state.counters["join_vs_raw"] = room.rawJoinSeconds > 0 ? room.joinSeconds / room.rawJoinSeconds : 0;
  state.counters["daemon_rss_KiB"] = static_cast<double>(room.daemonRSS);
}
BENCHMARK(BM_ClassOf250AsTheTeacherMeetsIt)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(false);


// PIN enrolment and memory over class sizes: a class of N students in a
// fresh home of its own, its daemon, its devices' process and the raw side
// of N connections, the same cores as above.

long residentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  return 0;
}

// Lets the main loop run for a while (answers that arrive are handled).
void idle(double seconds) {
  PFRunLoop::main().runUntil([] { return false; }, seconds);
}

// The class of 250 above, its devices leaving and coming back six times:
// the daemon's resident memory once they are back each time (after half a
// second's rest), against what it held with them joined the first time
// ("rss_growth_KiB", the last against the first; "rss_KiB_after_N").
void BM_DaemonMemoryOver250DevicesReconnecting(benchmark::State& state) {
  auto& room = classroom();
  if (!room.problem.empty()) return state.SkipWithError(room.problem.c_str());
  constexpr int kReconnections = 6;
  std::vector<long> resident;
  for (auto _ : state) {
    resident.clear();
    idle(0.5);
    resident.push_back(residentKiB(room.daemon));
    const double begin = wallSeconds();
    for (int time = 0; time < kReconnections; ++time) {
      if (const auto problem = room.reconnectDevices(); !problem.empty()) return state.SkipWithError(problem.c_str());
      idle(0.5);
      resident.push_back(residentKiB(room.daemon));
    }
    state.SetIterationTime(wallSeconds() - begin);
  }
  for (std::size_t index = 0; index < resident.size(); ++index)
    state.counters["rss_KiB_after_" + std::to_string(index)] = static_cast<double>(resident[index]);
  state.counters["rss_growth_KiB"] = static_cast<double>(resident.back() - resident.front());
  state.counters["daemon_rss_KiB"] = static_cast<double>(*std::max_element(resident.begin(), resident.end()));
}
BENCHMARK(BM_DaemonMemoryOver250DevicesReconnecting)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

struct ClassOfSize {
  std::string home, studentsFolder;
  std::vector<int> cores = benchCores();
  pid_t daemon = -1, crowd = -1;
  std::shared_ptr<MXKMentorixDaemonProxy> proxy;
  FWFControlGroupIdentifierRef course;

  ClassOfSize() = default;
  ClassOfSize(const ClassOfSize&) = delete;
  ClassOfSize& operator=(const ClassOfSize&) = delete;
  ~ClassOfSize() {
    proxy.reset();
    PFRunLoop::main().runPending();
    stopProcess(crowd, SIGINT);
    stopProcess(daemon, SIGTERM);
    if (!home.empty()) std::filesystem::remove_all(home);
  }

  // A class whose `enrolled` students' devices are enrolled already (none:
  // a class with a teacher identity and no students), its daemon started
  // (holding as many connections as the class has `devices`), the class
  // active; an empty text when all went well.
  std::string start(std::size_t enrolled, std::size_t devices = 0) {
    static const bool setUp = [] {
      MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>());
      return true;
    }();
    (void)setUp;
    char pattern[] = "/tmp/mxk-class-of-size-bench-XXXXXX";
    home = ::mkdtemp(pattern);
    studentsFolder = home + "/Students";
    ::setenv("LESSONARY_HOME", home.c_str(), 1);
    pin(0, cores[2]);
    if (enrolled > 0) {
      course = mxk_writeEnrolledClass("Physics", studentsFolder, enrolled);
    } else {
      auto directory = mxk_courseCatalogDirectoryURL();
      if (!directory) return "no catalog folder";
      MXKCourseCatalogController controller(std::make_shared<MXKFileBackedObjectStore>(*directory));
      course = mxk_addCourseWithTeacherIdentity(controller, "Physics", {});
    }
    if (!course) return "the class could not be written";
    // The daemon's connection limit is the teacher's setting; a class
    // bigger than its default needs it raised.
    const auto limit = MXKPreferences::registeredDefaults()["MaxConcurrentConnections"].integerValue().value_or(0);
    if (static_cast<std::int64_t>(devices) > limit &&
        !PFUserDefaults("mentorixd-varnix").setObjectForKey(PFValue(static_cast<std::int64_t>(devices)),
                                                            "MaxConcurrentConnections"))
      return "the connection limit could not be set";
    if (const auto problem = startDaemon(home, cores[0], daemon); !problem.empty()) return problem;
    proxy = MXKMentorixDaemonProxy::proxyWithLessonaryAppBundleURLIsLocal(std::nullopt, false);
    if (!PFRunLoop::main().runUntil([&] { return proxy->currentStateName() == "Connected"; }, 10))
      return "no connection to the daemon";
    auto activate = std::make_shared<MXKSetActiveControlGroupRequest>();
    activate->setGroupIdentifier(course);
    if (!perform(activate)) return "the class did not start";
    return "";
  }

  KXTRemoteTaskOperationRef perform(std::shared_ptr<KXTTaskRequest> request) {
    auto operation = proxy->operationForRequest(std::move(request));
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
    if (!waitForAll({operation}) || operation->error() != nullptr) return nullptr;
    return operation;
  }

  std::shared_ptr<MXKLessonaryManagerState> state() {
    auto operation = perform(std::make_shared<MXKFetchMentorixDaemonStateRequest>());
    auto result =
        operation ? std::dynamic_pointer_cast<MXKFetchMentorixDaemonStateResultObject>(operation->resultObject()) : nullptr;
    return result && result->daemonState() ? result->daemonState()->lessonaryManagerState() : nullptr;
  }

  // Waits (a state asked for every `interval` seconds) until `count` devices
  // are in the class, enrolled; false after a minute.
  bool waitForEnrolledDevices(std::size_t count, double interval = 0.1) {
    const double begin = wallSeconds();
    while (wallSeconds() - begin < 60) {
      if (auto now = state()) {
        std::size_t accepted = 0;
        for (const auto& connection : now->deviceConnectionManagerStates())
          if (connection->name() == "Accepted") ++accepted;
        if (accepted >= count && static_cast<std::size_t>(now->enrolledDeviceCount()) >= count) return true;
      }
      idle(interval);
    }
    return false;
  }

  bool startDevices(std::size_t count, const std::vector<std::string>& extra,
                    const std::string& output = "/dev/null") {
    std::vector<std::string> arguments{LESSONARY_STUDENTS_PATH, "--count", std::to_string(count), "--home",
                                       studentsFolder};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    crowd = spawn(Spawned{arguments, {"LESSONARY_LOG_LEVEL=none"}, "/dev/null", output, cores[1]});
    return crowd > 0;
  }

  // The devices switched on and looking for a class: lessonary-students has
  // opened every device and says where they connect.
  bool startDevicesAndWaitUntilTheyLook(std::size_t count, const std::vector<std::string>& extra) {
    const std::string output = home + "/students.out";
    if (!startDevices(count, extra, output)) return false;
    return PFRunLoop::main().runUntil([&] { return readFile(output).find(" connecting to ") != std::string::npos; },
                                      60);
  }

  // The daemon's resident memory once what the last burst left has settled.
  long settledResidentKiB() {
    idle(0.5);
    return residentKiB(daemon);
  }
};

// N students typing the PIN at once (the devices answer without a typing
// delay, so the figure is the daemon's and the wire's). The classroom's
// devices are on and looking for a class before the teacher invites them
// (lessonary-students makes their homes itself, untimed): from the start
// of the teacher's `lessonary mxk invite <PIN>` (which enrols whoever
// answers) until all N are in the class enrolled ("pin_enrolment_s", the
// timed figure; the daemon's state asked for every 50 ms) and the daemon's
// CPU over it; against N raw handshakes with one round trip each, dialled
// at once between the same cores just before the burst and just after it,
// the mean of the two ("pin_vs_raw": the cores change speed from one second
// to the next, and the two bracket the burst's moment); the daemon's
// resident memory after.
void BM_PINEnrolmentAsTheTeacherMeetsIt(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const std::string PIN = "0427";
  double enrolment = 0, daemonCPU = 0, rawSeconds = 0;
  long resident = 0;
  for (auto _ : state) {
    ClassOfSize room;
    if (const auto problem = room.start(0, count); !problem.empty()) return state.SkipWithError(problem.c_str());
    double rawBefore = 0;
    {
      RawLimit raw;
      if (const auto problem = startRaw(raw, count, room.cores); !problem.empty())
        return state.SkipWithError(problem.c_str());
      rawBefore = raw.handshakes().wall;
    }
    if (!room.startDevicesAndWaitUntilTheyLook(count, {"--pin", PIN, "--answer-delay", "0"}))
      return state.SkipWithError("lessonary-students did not start");
    profileFigure(true, "pin_enrolment");
    const double cpuStart = processCPUSeconds(room.daemon), begin = wallSeconds();
    pid_t invite = spawn(Spawned{{LESSONARY_TOOL_PATH, "mxk", "invite", PIN},
                                 {"LESSONARY_HOME=" + room.home, "LESSONARY_LOG_LEVEL=error", "LESSONARY_BEING_TESTED=0"},
                                 "/dev/null", "/dev/null", room.cores[2]});
    if (invite < 0) return state.SkipWithError("the tool did not start");
    const bool enrolled = room.waitForEnrolledDevices(count, 0.05);
    const double end = wallSeconds();
    daemonCPU = processCPUSeconds(room.daemon) - cpuStart;
    profileFigure(false, "pin_enrolment");
    stopProcess(invite, SIGINT);
    if (!enrolled) return state.SkipWithError("not every device joined enrolled");
    enrolment = end - begin;
    resident = room.settledResidentKiB();
    RawLimit raw;
    if (const auto problem = startRaw(raw, count, room.cores); !problem.empty())
      return state.SkipWithError(problem.c_str());
    rawSeconds = (rawBefore + raw.handshakes().wall) / 2;
    state.SetIterationTime(enrolment);
  }
  state.counters["pin_enrolment_s"] = enrolment;
  state.counters["pin_enrolment_daemon_cpu_s"] = daemonCPU;
  state.counters["raw_handshakes_s"] = rawSeconds;
  state.counters["pin_vs_raw"] = rawSeconds > 0 ? enrolment / rawSeconds : 0;
  state.counters["daemon_rss_KiB"] = static_cast<double>(resident);
  state.counters["daemon_rss_KiB_per_device"] = static_cast<double>(resident) / static_cast<double>(count);
}
BENCHMARK(BM_PINEnrolmentAsTheTeacherMeetsIt)
    ->Arg(50)
    ->Arg(250)
    ->Arg(500)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(false);

// N devices enrolled before the class joining it at once: the join's wall
// (the timed figure) and the daemon's resident memory with them connected,
// to compare with what PIN enrolment leaves.
void BM_CertificateEnrolledDaemonMemory(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  long idleResident = 0, resident = 0;
  for (auto _ : state) {
    ClassOfSize room;
    if (const auto problem = room.start(count, count); !problem.empty()) return state.SkipWithError(problem.c_str());
    idleResident = room.settledResidentKiB();
    const double begin = wallSeconds();
    if (!room.startDevices(count, {})) return state.SkipWithError("lessonary-students did not start");
    if (!room.waitForEnrolledDevices(count)) return state.SkipWithError("not every device joined");
    state.SetIterationTime(wallSeconds() - begin);
    resident = room.settledResidentKiB();
  }
  state.counters["daemon_idle_rss_KiB"] = static_cast<double>(idleResident);
  state.counters["daemon_rss_KiB"] = static_cast<double>(resident);
  state.counters["daemon_rss_KiB_per_device"] = static_cast<double>(resident - idleResident) / static_cast<double>(count);
}
BENCHMARK(BM_CertificateEnrolledDaemonMemory)
    ->Arg(50)
    ->Arg(250)
    ->Arg(500)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(false);

}  // namespace
#endif
