/*
 * Keeps the one output sink of the process, through which text is written and the run is ended. It
 * starts as a sink on the process's own streams and can be swapped.
 */
#include "platform/lessonarykit/tool/LSKToolOutput.h"

#include <unistd.h>

#include <cstdio>

namespace {
std::shared_ptr<LSKToolOutputSink>& currentSink() {
  static std::shared_ptr<LSKToolOutputSink> sink = std::make_shared<LSKToolProcessOutputSink>();
  return sink;
}
}  // namespace

void LSKToolProcessOutputSink::writeStandardOutput(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void LSKToolProcessOutputSink::writeStandardError(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void LSKToolProcessOutputSink::exit(int status) {
  // _exit does not flush the stdio buffers, so text still held there would be lost without these
  // calls.
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(status);
}

const std::shared_ptr<LSKToolOutputSink>& LSKToolCurrentOutputSink() { return currentSink(); }

std::shared_ptr<LSKToolOutputSink> LSKToolSetOutputSink(std::shared_ptr<LSKToolOutputSink> sink) {
  auto previous = currentSink();
  // A null sink brings back the process sink, so the current sink is not left null.
  currentSink() = sink ? std::move(sink) : std::make_shared<LSKToolProcessOutputSink>();
  return previous;
}

void LSKToolExit(int status) {
  // Held for the call: the sink may replace itself while ending the run.
  auto sink = currentSink();
  sink->exit(status);
}
