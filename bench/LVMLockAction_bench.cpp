// A teacher locking a class of 250 devices as the app does it: the lock
// action view model's operation for every member, followed by its progress
// sheet (the rows, the outcome and its text) until the sheet can be closed,
// through the app's class-session controller on the daemon's Unix socket.
// Against it, the same lock sent by the diagnostic tool over the same
// socket ("mxk instruct - lock" with the 250 device identifiers on its
// standard input), timed from the command line to its exit. Reported:
// "vs_tool", the view-model road's time against the tool's; the goal is
// within 1.5.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/session/actions/LVMDeviceCommandActionViewModels.h"
#include "LessonaryViewModelKit/session/progress/LVMConcreteActionProgressViewModel.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/client/MXKClassSessionController.h"
#include "bench/MXKFanOutClass.h"
#include "platform/lessonarykit/cli/LSKToolHost.h"
#include "platform/lessonarykit/cli/LSKToolOutput.h"
#include "platform/lessonarykit/requests/LSKUnlockRequest.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceState.h"
#include "platform/lessonarykit/transport/LSKCurrentPlatformMentorixdTransportProvider.h"

namespace {

using namespace lessonary_bench;

[[maybe_unused]] const bool kLockActionQuietLog = [] { return ::setenv("LESSONARY_LOG_LEVEL", "none", 0) == 0; }();
constexpr int kLockActionRounds = 5;
// Longer than the daemon's 0.2 s coalescing of change notifications.
constexpr double kLockActionSettleSeconds = 0.5;

bool allInLockState(const FanOutClass& fanOut, std::int64_t lockState) {
  return std::all_of(fanOut.students.begin(), fanOut.students.end(), [&](const FanOutStudent& student) {
    return student.device->state().device().lockState() == lockState;
  });
}

// Each lock starts from unlocked devices, so each is a real one, and from a
// quiet daemon: the notifications of the last change have gone out.
void unlockAll(FanOutClass& fanOut) {
  for (auto& student : fanOut.students) student.device->state().performRequest(LSKUnlockRequest());
  PFRunLoop::main().runUntil([] { return false; }, kLockActionSettleSeconds);
}

// The app's class of the course, once it lists every member online and unlocked.
std::shared_ptr<MXKClassSessionController> openClass(FanOutClass& fanOut) {
  auto controller = MXKClassSessionController::initWithDaemonProxyCourseIdentifier(fanOut.proxy, fanOut.courseIdentifier);
  const bool ready = fanOutWait([&] {
    const auto members = controller->classMembers();
    return controller->course() && members.size() == kFanOutDevices &&
           std::all_of(members.begin(), members.end(), [](const MXKClassMemberRef& member) {
             return member->isOnline() && member->lockState() == static_cast<std::uint64_t>(LSKSimulatedLockStateUnlocked);
           });
  });
  return ready ? controller : nullptr;
}

// The tool's run of one lock; its time, or a negative one when it failed.
double toolLock(const std::string& deviceList, const std::string& name) {
  auto sink = std::make_shared<LSKToolCapturingOutputSink>();
  sink->setStandardInput(deviceList);
  auto previous = LSKToolSetOutputSink(sink);
  fanOutProfile(true, "tool_lock");
  const double start = fanOutSeconds();
  auto host = std::make_shared<LSKToolHost>(std::make_shared<LSKCurrentPlatformMentorixdTransportProvider>());
  const int status = host->runWithArguments({"mxk", "instruct", "-", "lock", name}, 60);
  const double elapsed = fanOutSeconds() - start;
  fanOutProfile(false, "tool_lock");
  LSKToolSetOutputSink(previous);
  return status == 0 ? elapsed : -1;
}

// The app's road of one lock; its time, or a negative one when it failed.
double actionLock(const std::shared_ptr<MXKClassSessionController>& controller, const std::string& name) {
  fanOutProfile(true, "action_lock");
  const double start = fanOutSeconds();
  LVMConcreteLockActionViewModel lock(controller->course(), controller->classMembers(), name, controller);
  auto sheet = LVMConcreteActionProgressViewModel::make(lock.title(), lock.operation(), lock.canRetry(), controller,
                                                        lock.classMembers(), controller->course());
  const bool done = fanOutWait([&] { return sheet->isFinishButtonEnabled(); });
  const double elapsed = fanOutSeconds() - start;
  fanOutProfile(false, "action_lock");
  return done && sheet->state() == LVMActionProgressState::Succeeded ? elapsed : -1;
}

void BM_LockOf250DevicesThroughTheLockActionAgainstTheTool(benchmark::State& state) {
  FanOutClass fanOut;
  if (const auto problem = fanOut.prepare(); !problem.empty()) {
    fanOut.end();
    return state.SkipWithError(problem.c_str());
  }
  // The app lists the students it has records of.
  auto catalog = fanOut.daemon->courseCatalogController();
  for (const auto& student : fanOut.students) {
    auto record = std::make_shared<MXKStudent>(student.studentIdentifier);
    record->setDisplayName(student.studentIdentifier);
    catalog->upsertStudent(record);
  }
  std::string deviceList;
  for (const auto& student : fanOut.students) deviceList += student.device->identifier() + "\n";
  // The daemon catches up with the records just written on the devices' next
  // reports (it fetches and stores every student's picture): a lock and an
  // unlock, untimed, so that work falls in no measured round.
  if (toolLock(deviceList, "Ms. Quill") < 0 || !allInLockState(fanOut, LSKSimulatedLockStateLockedByTeacher)) {
    fanOut.end();
    return state.SkipWithError("the first lock did not reach every device");
  }
  const bool picturesStored = fanOutWait([&] {
    return std::all_of(fanOut.students.begin(), fanOut.students.end(), [&](const FanOutStudent& student) {
      const auto record = catalog->studentWithIdentifier(student.studentIdentifier);
      const auto picture = student.device->state().userImageIdentifier();
      return record && record->imageIdentifier().value_or("") == picture;
    });
  });
  unlockAll(fanOut);
  if (!picturesStored) {
    fanOut.end();
    return state.SkipWithError("the daemon did not store the students' pictures");
  }

  double actionTotal = 0;
  double toolTotal = 0;
  int round = 0;
  for (auto _ : state) {
    // The two roads alternate, so a machine that gets busier slows both. The
    // app's class is open only for its own road: the tool runs as a program
    // of its own, beside no app.
    const std::string name = "Ms. Quill " + std::to_string(++round);
    unlockAll(fanOut);
    auto controller = openClass(fanOut);
    const double action = controller ? actionLock(controller, name) : -1;
    const bool actionLocked = action >= 0 && allInLockState(fanOut, LSKSimulatedLockStateLockedByTeacher);
    controller.reset();
    unlockAll(fanOut);
    const double tool = toolLock(deviceList, name);
    if (!actionLocked || tool < 0 || !allInLockState(fanOut, LSKSimulatedLockStateLockedByTeacher)) {
      state.SkipWithError("a lock did not reach every device");
      break;
    }
    state.SetIterationTime(action);
    actionTotal += action;
    toolTotal += tool;
  }
  const double rounds = static_cast<double>(std::max(1, round));
  state.counters["devices"] = static_cast<double>(kFanOutDevices);
  state.counters["action_ms"] = actionTotal / rounds * 1e3;
  state.counters["tool_ms"] = toolTotal / rounds * 1e3;
  if (toolTotal > 0) state.counters["vs_tool"] = actionTotal / toolTotal;
  fanOut.end();
}
BENCHMARK(BM_LockOf250DevicesThroughTheLockActionAgainstTheTool)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kLockActionRounds);

}  // namespace
