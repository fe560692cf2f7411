#include "platform/lessonarykit/cli/LSKToolOutput.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {
std::shared_ptr<LSKToolOutputSink>& currentSink() {
  static std::shared_ptr<LSKToolOutputSink> sink = std::make_shared<LSKToolProcessOutputSink>();
  return sink;
}
}  // namespace

std::optional<std::string> LSKToolOutputSink::readStandardInput(std::size_t maximumBytes) {
  // The program reads interrupts from a descriptor on the main loop, with
  // SIGINT blocked; nothing reads it while this waits, so the interrupt is
  // let through to end the process as it would end any reader of input.
  sigset_t interrupt;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  sigset_t previous;
  pthread_sigmask(SIG_UNBLOCK, &interrupt, &previous);
  std::string text;
  bool ok = true;
  char buffer[16384];
  for (;;) {
    const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (count == 0) break;
    if (count < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (text.size() + static_cast<std::size_t>(count) > maximumBytes) {
      ok = false;
      break;
    }
    text.append(buffer, static_cast<std::size_t>(count));
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (!ok) return std::nullopt;
  return text;
}

bool LSKToolProcessOutputSink::standardOutputIsTerminal() const { return isatty(STDOUT_FILENO) == 1; }

void LSKToolProcessOutputSink::writeStandardOutput(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void LSKToolProcessOutputSink::writeStandardError(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void LSKToolProcessOutputSink::exit(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(status);
}

const std::shared_ptr<LSKToolOutputSink>& LSKToolCurrentOutputSink() { return currentSink(); }

std::shared_ptr<LSKToolOutputSink> LSKToolSetOutputSink(std::shared_ptr<LSKToolOutputSink> sink) {
  auto previous = currentSink();
  currentSink() = sink ? std::move(sink) : std::make_shared<LSKToolProcessOutputSink>();
  return previous;
}

void LSKToolExit(int status) {
  // Held for the call: the sink may replace itself while ending the run.
  auto sink = currentSink();
  sink->exit(status);
}
