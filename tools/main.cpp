// lessonary: the diagnostic tool. Matches its command line against the
// areas and commands that MentorixKit registers, connects to the teacher
// daemon of $LESSONARY_HOME and runs the command on the main loop; SIGINT
// cancels the running operation (a second one ends the tool). Status 0 when
// done, 1 for a failure, 2 for a command line that does not fit.

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "MentorixKit/agenda_store/MXKCrossPlatformBookmarkURL.h"
#include "MentorixKit/classsession/MXKTaskClientAdditions.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/lessonarykit/transport/LSKCurrentPlatformMentorixdTransportProvider.h"
#include "platform/lessonarykit/cli/LSKToolHost.h"
#include "platform/lessonarykit/cli/LSKToolOutput.h"

int main(int argc, char** argv) {
  // The task framework logs every connection step; the tool shows only
  // failures unless asked for more.
  ::setenv("LESSONARY_LOG_LEVEL", "error", 0);

  // Blocked before any thread starts, so that the interrupt arrives only
  // through the descriptor read on the main loop (nothing runs in a handler).
  sigset_t interrupt;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  pthread_sigmask(SIG_BLOCK, &interrupt, nullptr);
  // A shell starts a background command with SIGINT ignored, and an ignored
  // signal never reaches the descriptor: the default disposition, blocked,
  // queues it there.
  ::signal(SIGINT, SIG_DFL);
  ::signal(SIGPIPE, SIG_IGN);
  const int interruptDescriptor = ::signalfd(-1, &interrupt, SFD_CLOEXEC | SFD_NONBLOCK);
  if (interruptDescriptor < 0) {
    std::fprintf(stderr, "lessonary: cannot watch for interrupts: %s\n", std::strerror(errno));
    return 1;
  }

  // The daemon's answers carry agendas, whose assets hold cross-platform
  // bookmarks.
  mxk_registerAgendaAssetBookmarks();
  auto host = std::make_shared<LSKToolHost>(std::make_shared<LSKCurrentPlatformMentorixdTransportProvider>());
  // The tool ships with the app and carries its version.
  host->setVersion(MXKLessonaryAppShortVersionString);
  auto watch = PFRunLoop::main().watchFileDescriptor(interruptDescriptor, PFRunLoop::FdEvent::Readable, [&] {
    signalfd_siginfo info{};
    while (::read(interruptDescriptor, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) host->interrupt();
  });

  const int status = host->runWithArguments(LSKToolArgumentList(argv + 1, argv + argc));
  watch->cancel();
  ::close(interruptDescriptor);
  LSKToolExit(status);
  return status;
}
