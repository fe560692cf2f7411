#pragma once
// A child process of a test: standard input from /dev/null (or a given text), standard output
// and error into files next to `outputStem` (".out", ".err"; one ".log" for
// both when they are merged), the test's environment with `environment`
// entries ("NAME=value") put in place of the test's own NAME. Killed and
// reaped at the end of the test if it is still running. Waits are bounded
// runs of the main loop.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

class PFTestProcess {
 public:
  // How long a child may take to start up or to end: a bound, not a wait,
  // generous for sanitizer builds on a machine busy with other builds.
  static constexpr double kLaunchTimeout = 60.0;

  struct Options {
    Options(std::vector<std::string> environment = {}, bool mergeErrorIntoOutput = false,
            std::optional<std::string> standardInput = std::nullopt)
        : environment(std::move(environment)),
          mergeErrorIntoOutput(mergeErrorIntoOutput),
          standardInput(std::move(standardInput)) {}
    std::vector<std::string> environment;
    bool mergeErrorIntoOutput = false;
    // What the child reads on standard input (from a file beside the
    // output); /dev/null when absent.
    std::optional<std::string> standardInput;
  };

  PFTestProcess(const std::string& outputStem, std::vector<std::string> argv, Options options);
  PFTestProcess(const std::string& outputStem, std::vector<std::string> argv)
      : PFTestProcess(outputStem, std::move(argv), Options{}) {}
  ~PFTestProcess();
  PFTestProcess(const PFTestProcess&) = delete;
  PFTestProcess& operator=(const PFTestProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool exited();
  // The exit status, or -1 when it did not exit normally within the bound.
  int waitForExitStatus();
  void signal(int number) const;
  std::string standardOutput() const;
  // The same text as standardOutput when the two are merged.
  std::string standardError() const;

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::string outPath_;
  std::string errPath_;
};
