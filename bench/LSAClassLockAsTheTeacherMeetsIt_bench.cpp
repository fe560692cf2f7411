// The class window's Lock as the teacher meets it: mentorixd-varnix and the
// 250 devices of lessonary-students each a process of its own on a core of
// its own (LESSONARY_BENCH_CORES, "daemon,devices,app", by default
// "1,2,3"), and this process the teacher app: the stand-in app started as
// the app starts (the model library with its standard primitives, then the
// view-model library with the app's), its daemon connection the app's.
// The class window is made by the app's factory and begun once, and stays
// open (it keeps the class active in the daemon), as the teacher's does.
// Each round times both roads nine times, in pairs (one lock of each road,
// the pair's first road alternating), every lock finding the devices
// unlocked and the window showing them so:
//   - the view models' road: every student selected from the toolbar and
//     the grid, then the toolbar's Lock, which the stand-in's presenter
//     turns into the lock action and its progress sheet (as the app does),
//     until the sheet can be closed;
//   - the app-side client's road: the app's class-session controller sends
//     what the lock action sends, the lock of each member's pair, all
//     together, until every answer is back; no view model takes part.
// Each road's wall time, this process's CPU and the daemon's over it, the
// median of the round's nine; "action_vs_client" is the median of the
// pairs' ratios (the view models' wall / the client's), and
// "action_vs_client_app_cpu" the same of this process's CPU. A lock of 250
// takes 13 to 20 ms, and the same lock of either road varies by a third
// from one try to the next: the cores of this machine change speed by as
// much from one second to the next (the daemon's CPU for the same lock
// with them). Two locks a second apart meet the same cores, so each pair
// compares the roads rather than the moments, and the median leaves out
// the pairs a change fell between. With perf's control fifos
// (bench/ClassProcesses.h) only the locks are sampled:
// LESSONARY_BENCH_PERF_FIGURE=lock_action or lock_client picks one road.
// The first round is a warm-up (the daemon stores the students'
// pictures once it knows them) and is not reported.

#include <benchmark/benchmark.h>

#if defined(MXD_DAEMON_PATH) && defined(LESSONARY_STUDENTS_PATH)
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "LessonaryViewModelKit/foundation/globals/LVMGlobals.h"
#include "LessonaryViewModelKit/foundation/globals/LVMWhiteboard.h"
#include "LessonaryViewModelKit/members/grid/LVMConcreteClassMemberGridViewModel.h"
#include "LessonaryViewModelKit/session/factory/LVMClassSessionViewModelFactory.h"
#include "LessonaryViewModelKit/session/factory/LVMConcreteClassSessionViewModel.h"
#include "LessonaryViewModelKit/session/progress/LVMConcreteActionProgressViewModel.h"
#include "LessonaryViewModelKit/session/toolbar/LVMClassSessionNavigationToolbarViewModel.h"
#include "MentorixKit/client/MXKClassMember.h"
#include "MentorixKit/client/MXKClassSessionController.h"
#include "MentorixKit/client/MXKTaskRequestBehaviourAdditions.h"
#include "MentorixKit/protocol/MXKDeviceRequestWrappers.h"
#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"
#include "MentorixKit/testing/MXKTestCourse.h"
#include "app/LSAClassWindowPresenter.h"
#include "app/LSAStandInApp.h"
#include "bench/ClassProcesses.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTBatchRemoteTaskOperation.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTTaskOperation.h"
#include "platform/lessonarykit/requests/LSKLockRequest.h"
#include "platform/lessonarykit/requests/LSKUnlockRequest.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceState.h"

namespace {

using namespace lessonary_bench;
using Window = LVMConcreteClassSessionViewModel;
using Toolbar = LVMClassSessionNavigationToolbarViewModel;

constexpr std::size_t kAppClassDevices = 250;
const char* const kAppLockLabel = "Ms. Ada Quill";
// Longer than the daemon's 0.2 s coalescing of change notifications: a lock
// starts once what the last change sent has arrived.
constexpr double kAppSettleSeconds = 0.5;
constexpr int kAppLockPairsPerRound = 9;

struct Spent {
  double wall = 0, ownCPU = 0, daemonCPU = 0;
};

double median(const std::vector<Spent>& spent, double Spent::*figure) {
  std::vector<double> values;
  for (const auto& each : spent) values.push_back(each.*figure);
  return medianOf(std::move(values));
}

// The median of the pairs' ratios, each of the same figure of the two
// locks of one pair.
double medianRatio(const std::vector<Spent>& over, const std::vector<Spent>& under, double Spent::*figure) {
  std::vector<double> ratios;
  for (std::size_t pair = 0; pair < std::min(over.size(), under.size()); ++pair)
    if (under[pair].*figure > 0) ratios.push_back(over[pair].*figure / under[pair].*figure);
  return medianOf(std::move(ratios));
}

class AppClassroom {
 public:
  std::string problem;

  AppClassroom() { problem = setUp(); }
  ~AppClassroom() {
    window_.reset();
    PFRunLoop::main().runPending();
    stopProcess(crowd_, SIGINT);
    stopProcess(daemon_, SIGTERM);
    if (!home_.empty()) std::filesystem::remove_all(home_);
  }
  AppClassroom(const AppClassroom&) = delete;
  AppClassroom& operator=(const AppClassroom&) = delete;

  // The class window's Lock of every student selected; none when it failed.
  std::optional<Spent> actionLock() {
    auto toolbar = window_->navigationToolbarViewModel();
    auto grid = window_->classMemberGridViewModel();
    if (!grid->isSelecting()) toolbar->item(Toolbar::Select)->select();
    grid->selectAll();
    if (!PFRunLoop::main().runUntil(
            [&] { return window_->classMembersForCurrentSelection().size() == kAppClassDevices; }, 10))
      return std::nullopt;
    if (!settle()) return std::nullopt;
    presenter_->sheet = nullptr;
    const auto spent = lockFromToolbar(*toolbar);
    presenter_->sheet = nullptr;
    return spent;
  }

  // The app-side client's lock of the same devices; none when one failed.
  std::optional<Spent> clientLock() {
    if (!settle()) return std::nullopt;
    return lockFromClient();
  }

  bool unlockAll() {
    return sendToEveryDevice([] { return std::make_shared<LSKUnlockRequest>(); });
  }

 private:
  std::string home_;
  std::vector<int> cores_ = benchCores();
  pid_t daemon_ = -1, crowd_ = -1;
  std::shared_ptr<LSAStandInApp> app_;
  FWFControlGroupIdentifierRef course_;
  std::vector<std::string> devices_;
  std::shared_ptr<Window> window_;
  std::shared_ptr<LSAClassWindowPresenter> presenter_ = std::make_shared<LSAClassWindowPresenter>();

  // The timed parts stay functions of their own, so that a profiler can be
  // told to count only them (valgrind --toggle-collect=*lockFrom*).
  [[gnu::noinline]] std::optional<Spent> lockFromToolbar(Toolbar& toolbar) {
    profileFigure(true, "lock_action");
    const Spent start = now();
    toolbar.lockItem()->select();
    const auto sheet = presenter_->sheet;
    const bool done = sheet && PFRunLoop::main().runUntil([&] { return sheet->isFinishButtonEnabled(); }, 60);
    const Spent spent = since(start);
    profileFigure(false, "lock_action");
    if (!done || sheet->state() != LVMActionProgressState::Succeeded) return std::nullopt;
    return spent;
  }

  // The requests the lock action sends (each member's pair, the lock of
  // the app), made and sent by the app's class-session controller.
  [[gnu::noinline]] std::optional<Spent> lockFromClient() {
    const auto controller = window_->classSessionController();
    const auto members = controller->classMembers();
    profileFigure(true, "lock_client");
    const Spent start = now();
    std::vector<std::shared_ptr<KXTRemoteTaskOperation>> operations;
    for (const auto& member : members)
      operations.push_back(controller->operationToPerformRequestOnClassMember(
          mxk_lockRequestWithMentorixNameTargetPlatform(kAppLockLabel, static_cast<long>(member->platform())), *member));
    auto batch = std::make_shared<KXTBatchRemoteTaskOperation>(operations);
    controller->enqueueOperation(batch);
    const bool done = PFRunLoop::main().runUntil([&] { return batch->isFinished(); }, 60);
    const Spent spent = since(start);
    profileFigure(false, "lock_client");
    if (!done || operations.size() != kAppClassDevices ||
        std::any_of(operations.begin(), operations.end(), [](const auto& operation) { return operation->error() != nullptr; }))
      return std::nullopt;
    return spent;
  }

  std::string setUp() {
    char pattern[] = "/tmp/lsa-class-lock-bench-XXXXXX";
    home_ = ::mkdtemp(pattern);
    ::setenv("LESSONARY_HOME", home_.c_str(), 1);
    ::setenv("LESSONARY_LOG_LEVEL", "none", 0);
    pin(0, cores_[2]);
    app_ = LSAStandInApp::make();
    app_->start();
    const std::string studentsFolder = home_ + "/Students";
    course_ = mxk_writeEnrolledClass("Physics", studentsFolder, kAppClassDevices);
    if (!course_) return "the class could not be written";
    if (const auto failed = startDaemon(MXD_DAEMON_PATH, home_, cores_[0], daemon_); !failed.empty()) return failed;
    auto proxy = LVM::WB()->daemonProxy();
    if (!PFRunLoop::main().runUntil([&] { return proxy->currentStateName() == "Connected"; }, 20))
      return "the app did not connect to the daemon";
    crowd_ = spawn(Spawned{{LESSONARY_STUDENTS_PATH, "--count", std::to_string(kAppClassDevices), "--home", studentsFolder},
                           {"LESSONARY_LOG_LEVEL=none"}, "/dev/null", "/dev/null", cores_[1]});
    if (crowd_ < 0) return "lessonary-students did not start";
    if (!openWindow()) return "not every device joined the class window unlocked";
    for (const auto& member : window_->classSessionController()->classMembers())
      if (const auto device = member->deviceIdentifier()) devices_.push_back(*device);
    if (devices_.size() != kAppClassDevices) return "a member has no device";
    return "";
  }

  // The class window, made and begun as the app does (it keeps the class
  // active in the daemon while it is open), once it lists every device.
  bool openWindow() {
    window_ = std::dynamic_pointer_cast<Window>(LVM::WB()->classSessionViewModelFactory()->makeClassSessionViewModelFor(course_));
    if (!window_) return false;
    window_->setPresentingDelegate(presenter_);
    window_->setErrorDelegate(presenter_);
    window_->beginClassSession();
    return PFRunLoop::main().runUntil([&] { return everyMemberOnlineAndUnlocked(); }, 90);
  }

  bool everyMemberOnlineAndUnlocked() const {
    const auto members = window_->classSessionController()->classMembers();
    return members.size() == kAppClassDevices &&
           std::all_of(members.begin(), members.end(), [](const MXKClassMemberRef& member) {
             return member->isOnline() && member->lockState() == static_cast<std::uint64_t>(LSKSimulatedLockStateUnlocked);
           }) &&
           window_->classMemberGridViewModel()->classMemberCount() == kAppClassDevices;
  }

  template <typename MakeRequest>
  bool sendToEveryDevice(const MakeRequest& makeRequest) {
    auto proxy = LVM::WB()->daemonProxy();
    std::vector<KXTRemoteTaskOperationRef> operations;
    for (const auto& device : devices_) {
      auto wrapper = std::make_shared<MXKRemoteDeviceRequest>();
      wrapper->setDeviceIdentifier(device);
      wrapper->setRemoteRequest(makeRequest());
      operations.push_back(proxy->operationForRequest(wrapper));
      KXTOperationQueue::lsk_backgroundQueue()->addOperation(operations.back());
    }
    const bool done = PFRunLoop::main().runUntil(
        [&] {
          return std::all_of(operations.begin(), operations.end(), [](const auto& operation) { return operation->isFinished(); });
        },
        60);
    return done && std::none_of(operations.begin(), operations.end(),
                                [](const auto& operation) { return operation->error() != nullptr; });
  }

  // Each lock starts from a window that shows every device unlocked, and
  // from a quiet daemon: what the last change sent has arrived.
  bool settle() {
    if (!PFRunLoop::main().runUntil([&] { return everyMemberOnlineAndUnlocked(); }, 20)) return false;
    PFRunLoop::main().runUntil([] { return false; }, kAppSettleSeconds);
    return true;
  }
  Spent now() const { return {wallSeconds(), ownCPUSeconds(), processCPUSeconds(daemon_)}; }
  Spent since(const Spent& start) const {
    const Spent end = now();
    return {end.wall - start.wall, end.ownCPU - start.ownCPU, end.daemonCPU - start.daemonCPU};
  }
};

AppClassroom& appClassroom() {
  static AppClassroom room;
  return room;
}

void BM_ClassWindowLockOf250AsTheTeacherMeetsIt(benchmark::State& state) {
  auto& room = appClassroom();
  if (!room.problem.empty()) return state.SkipWithError(room.problem.c_str());
  static const bool warmedUp = [&] {
    return room.unlockAll() && room.actionLock() && room.unlockAll() && room.clientLock() && room.unlockAll();
  }();
  if (!warmedUp) return state.SkipWithError("the warm-up round failed");
  std::vector<Spent> actions, clients;
  for (auto _ : state) {
    actions.clear();
    clients.clear();
    for (int pair = 0; pair < kAppLockPairsPerRound; ++pair) {
      for (int road = 0; road < 2; ++road) {
        if ((road == 0) == (pair % 2 == 0)) {
          const auto spent = room.actionLock();
          if (!spent || !room.unlockAll()) return state.SkipWithError("the class window's lock failed");
          actions.push_back(*spent);
        } else {
          const auto spent = room.clientLock();
          if (!spent || !room.unlockAll()) return state.SkipWithError("the app-side client's lock failed");
          clients.push_back(*spent);
        }
      }
    }
    state.SetIterationTime(median(actions, &Spent::wall));
  }
  state.counters["action_ms"] = median(actions, &Spent::wall) * 1e3;
  state.counters["action_app_cpu_ms"] = median(actions, &Spent::ownCPU) * 1e3;
  state.counters["action_daemon_cpu_ms"] = median(actions, &Spent::daemonCPU) * 1e3;
  state.counters["client_ms"] = median(clients, &Spent::wall) * 1e3;
  state.counters["client_app_cpu_ms"] = median(clients, &Spent::ownCPU) * 1e3;
  state.counters["client_daemon_cpu_ms"] = median(clients, &Spent::daemonCPU) * 1e3;
  state.counters["action_vs_client"] = medianRatio(actions, clients, &Spent::wall);
  state.counters["action_vs_client_app_cpu"] = medianRatio(actions, clients, &Spent::ownCPU);
}
BENCHMARK(BM_ClassWindowLockOf250AsTheTeacherMeetsIt)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(false);

}  // namespace
#endif
