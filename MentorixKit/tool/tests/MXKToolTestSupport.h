#pragma once
// Runs tool command lines in the test process against this process's
// teacher daemon (the in-process transport pair), with the output and the
// exit status captured. A test derives its fixture from MXKToolTest, or
// calls MXKToolTest::run from a fixture of its own.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/daemon/MXKDaemon.h"
#include "MentorixKit/protocol/MXKLocalMentorixdTransportProvider.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/lessonarykit/cli/LSKToolArguments.h"
#include "platform/lessonarykit/cli/LSKToolHost.h"
#include "platform/lessonarykit/cli/LSKToolOutput.h"

// The lines of a command's output, without their line breaks.
inline std::vector<std::string> MXKToolLines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) result.push_back(line);
  return result;
}

struct MXKToolRun {
  int status = -1;  // -1: the run did not end within its bound
  std::string standardOutput;
  std::string standardError;
};

class MXKToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>());
    MXKDaemon::sharedDaemon();
  }

 public:
  // Public too for fixtures that are not tool tests but run a command line
  // beside what they set up themselves (a class of simulated devices).
  // `commandLine` as typed after "lessonary". `whileRunning`, when given, is
  // asked on every turn of the main loop during the run with the host; it
  // answers true once it is done (to interrupt the run, for instance).
  // `standardInput` is what the command reads as its standard input. A run
  // that has not ended within `timeoutSeconds` is stopped and answers -1.
  static MXKToolRun run(const LSKToolArgumentList& commandLine,
                        std::function<bool(LSKToolHost& host)> whileRunning = nullptr,
                        double timeoutSeconds = kPFMainLoopWaitBound,
                        std::string standardInput = {}) {
    auto sink = std::make_shared<LSKToolCapturingOutputSink>();
    sink->setStandardInput(std::move(standardInput));
    auto previous = LSKToolSetOutputSink(sink);
    auto host = std::make_shared<LSKToolHost>(std::make_shared<MXKLocalMentorixdTransportProvider>());
    auto done = std::make_shared<bool>(false);
    if (whileRunning) poll(host, whileRunning, done);
    MXKToolRun result;
    result.status = host->runWithArguments(commandLine, timeoutSeconds);
    *done = true;
    LSKToolSetOutputSink(previous);
    result.standardOutput = sink->standardOutput();
    result.standardError = sink->standardError();
    EXPECT_EQ(sink->exitStatus(), std::nullopt) << "the run ends through the host, never the test process";
    return result;
  }

 private:
  static void poll(const std::shared_ptr<LSKToolHost>& host, const std::function<bool(LSKToolHost&)>& step,
                   const std::shared_ptr<bool>& done) {
    PFRunLoop::main().performBlock([weak = std::weak_ptr<LSKToolHost>(host), step, done] {
      auto strong = weak.lock();
      if (!strong || *done) return;
      if (!step(*strong)) poll(strong, step, done);
    });
  }
};
