// lessonary-exit-order: the app as it stands when the teacher quits, left to
// the process's exit. The stand-in app is started (the view-model registry
// then holds it), a class window is opened, and main returns: the registry,
// a static, lets the app and its windows go while the process exits, and
// the class's objects unregister from the platform's singletons as they go.
// Each of those singletons must still be there then. Run under the
// sanitizer build (a CTest check), a singleton destroyed too early is a use
// after free and fails the run. Its home is a temporary folder of its own.
//
//   lessonary-exit-order [--daemon PATH]
//
// With --daemon the daemon at PATH is started on that home first, the app
// connects to it and leaves a request in flight (an activity assertion,
// which the daemon holds until it is cancelled): the proxy, let go at exit,
// cancels it on the connection as it goes. The daemon is stopped after the
// app's objects went; the check fails when it does not end with status 0.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/foundation/globals/LVMGlobals.h"
#include "LessonaryViewModelKit/foundation/globals/LVMWhiteboard.h"
#include "LessonaryViewModelKit/foundation/windows/LVMWindowKind.h"
#include "LessonaryViewModelKit/session/factory/LVMClassSessionViewModel.h"
#include "LessonaryViewModelKit/session/factory/LVMClassSessionViewModelFactory.h"
#include "app/LSAStandInApp.h"
#include "app/LSAWindow.h"
#include "app/LSAWindowPrimitives.h"
#include "MentorixKit/protocol/MXKDaemonControlRequests.h"
#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFUUID.h"
#include "platform/foundation/PFUserActivity.h"

extern char** environ;

namespace {
std::string temporaryHome;
pid_t daemonPID = -1;

// Registered before anything the app makes, so it runs after all of it went.
void removeTemporaryHome() {
  std::error_code ignored;
  std::filesystem::remove_all(temporaryHome, ignored);
}

// Also run after the app's objects went: the daemon saw the app let go.
// Ten seconds for it to end on SIGTERM, then it is killed and the check
// fails.
void stopDaemon() {
  if (daemonPID <= 0) return;
  ::kill(daemonPID, SIGTERM);
  int status = 0;
  for (int tries = 0; tries < 1000; ++tries) {
    if (::waitpid(daemonPID, &status, WNOHANG) == daemonPID) {
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
      std::fprintf(stderr, "lessonary-exit-order: the daemon ended with status %d\n", status);
      std::_Exit(1);
    }
    ::usleep(10000);
  }
  ::kill(daemonPID, SIGKILL);
  ::waitpid(daemonPID, nullptr, 0);
  std::fputs("lessonary-exit-order: the daemon did not end on SIGTERM\n", stderr);
  std::_Exit(1);
}

bool startDaemon(const std::string& program) {
  std::vector<char*> argv{const_cast<char*>(program.c_str()), nullptr};
  if (::posix_spawn(&daemonPID, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    std::perror("lessonary-exit-order: starting the daemon");
    daemonPID = -1;
    return false;
  }
  return true;
}

// The app connects and asks for something the daemon holds until it is
// cancelled; the request's frame has left when this returns.
bool leaveRequestInFlight() {
  auto proxy = LVM::WB()->daemonProxy();
  if (!PFRunLoop::main().runUntil([&] { return proxy->currentStateName() == "Connected"; }, 30.0)) {
    std::fprintf(stderr, "lessonary-exit-order: the daemon connection is %s\n", proxy->currentStateName().c_str());
    return false;
  }
  auto request = std::make_shared<MXKApplicationActivityAssertionRequest>();
  request->setApplicationPID(static_cast<std::int32_t>(::getpid()));
  auto operation = proxy->operationForRequest(request);
  if (!operation) {
    std::fputs("lessonary-exit-order: no operation for the activity assertion\n", stderr);
    return false;
  }
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
  if (!PFRunLoop::main().runUntil([&] { return operation->isExecuting() || operation->isFinished(); }, 30.0) ||
      operation->isFinished()) {
    std::fputs("lessonary-exit-order: the activity assertion did not stay in flight\n", stderr);
    return false;
  }
  // The frames gathered in this turn are written.
  PFRunLoop::main().runPending();
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  std::string daemonProgram;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--daemon" && i + 1 < argc) {
      daemonProgram = argv[++i];
    } else {
      std::fputs("usage: lessonary-exit-order [--daemon PATH]\n", stderr);
      return 2;
    }
  }
  std::string pattern = (std::filesystem::temp_directory_path() / "lessonary-exit-order-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    std::perror("lessonary-exit-order: making a temporary home");
    return 2;
  }
  temporaryHome = pattern;
  std::atexit(removeTemporaryHome);
  ::setenv("LESSONARY_HOME", temporaryHome.c_str(), 1);
  ::setenv("LESSONARY_LOG_LEVEL", "error", 0);
  if (!daemonProgram.empty()) {
    std::atexit(stopDaemon);
    if (!startDaemon(daemonProgram)) return 2;
    const std::filesystem::path socket = std::filesystem::path(temporaryHome) / "run" / "mentorixd.sock";
    if (!PFRunLoop::main().runUntil([&] { return std::filesystem::exists(socket); }, 30.0)) {
      std::fputs("lessonary-exit-order: the daemon never listened\n", stderr);
      return 1;
    }
  }
  auto app = LSAStandInApp::make();
  app->start();
  if (!daemonProgram.empty() && !leaveRequestInFlight()) return 1;
  // The class's screen, made after the registry as the app makes it.
  auto course = std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 1);
  auto session = LVM::WB()->classSessionViewModelFactory()->makeClassSessionViewModelFor(course);
  app->windows()->openWindowForBehavior(std::make_shared<PFUserActivity>("class"), LVMWindowOpenBehavior::default_);
  app->windows()->openWindows().back()->setKind(LVMWindowKind{LVMWindowKind::ClassSession{session}});
  std::puts(daemonProgram.empty() ? "The app quits with its class window open."
                                  : "The app quits with its class window open and a request in flight.");
  return 0;
}
