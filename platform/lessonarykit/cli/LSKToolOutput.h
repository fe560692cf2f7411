#pragma once
// Where the tool's standard input comes from and its standard output, error
// output and exit go. The process
// sink writes to the real streams and ends the process; a test installs a
// capturing sink so that a command runs in-process and its texts and exit
// status are read afterwards.
//
// LSKToolExit ends the tool run with `status`. Under the process sink it
// does not return; under any other sink it does, so a caller returns right
// after calling it.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class LSKToolOutputSink {
 public:
  virtual ~LSKToolOutputSink() = default;
  virtual void writeStandardOutput(std::string_view text) = 0;
  virtual void writeStandardError(std::string_view text) = 0;
  virtual void exit(int status) = 0;
  // The whole of standard input, read to its end; nothing when it cannot be
  // read or holds more than `maximumBytes`. The base reads the process's own
  // (an interrupt while it waits ends the process, as for any program that
  // reads its input).
  virtual std::optional<std::string> readStandardInput(std::size_t maximumBytes);
  // Whether a person watches standard output (a terminal): progress that
  // only a watcher needs is shown then.
  virtual bool standardOutputIsTerminal() const { return false; }
};

// stdout, stderr; exit flushes both and ends the process at once (no static
// destructor runs while worker threads may still use shared objects).
class LSKToolProcessOutputSink : public LSKToolOutputSink {
 public:
  void writeStandardOutput(std::string_view text) override;
  void writeStandardError(std::string_view text) override;
  [[noreturn]] void exit(int status) override;
  bool standardOutputIsTerminal() const override;
};

// Keeps everything; the first exit status wins, later ones are ignored (a
// real process would have ended at the first).
class LSKToolCapturingOutputSink : public LSKToolOutputSink {
 public:
  // What the command reads as its standard input (empty unless set).
  void setStandardInput(std::string text) { standardInput_ = std::move(text); }
  // Whether the command is to take standard output for a terminal (false
  // unless set).
  void setStandardOutputIsTerminal(bool terminal) { terminal_ = terminal; }
  bool standardOutputIsTerminal() const override { return terminal_; }
  std::optional<std::string> readStandardInput(std::size_t maximumBytes) override {
    if (standardInput_.size() > maximumBytes) return std::nullopt;
    return standardInput_;
  }
  void writeStandardOutput(std::string_view text) override { standardOutput_.append(text); }
  void writeStandardError(std::string_view text) override { standardError_.append(text); }
  void exit(int status) override {
    if (!exitStatus_) exitStatus_ = status;
  }

  const std::string& standardOutput() const { return standardOutput_; }
  const std::string& standardError() const { return standardError_; }
  const std::optional<int>& exitStatus() const { return exitStatus_; }

 private:
  std::string standardInput_;
  std::string standardOutput_;
  std::string standardError_;
  std::optional<int> exitStatus_;
  bool terminal_ = false;
};

// The current sink (the process sink until one is set). Main thread.
const std::shared_ptr<LSKToolOutputSink>& LSKToolCurrentOutputSink();
// Installs `sink` (nullptr: the process sink) and returns the one it replaces.
std::shared_ptr<LSKToolOutputSink> LSKToolSetOutputSink(std::shared_ptr<LSKToolOutputSink> sink);

void LSKToolExit(int status);
// The tool's statuses, as git's and systemctl's: 0 done, 1 a failure (the
// daemon missing, a refusal, a device that failed), 2 a command line that
// does not fit (an unknown word or option, arguments missing or wrong).
inline constexpr int LSKToolFailureStatus = 1;
inline constexpr int LSKToolUsageErrorStatus = 2;
// What a table or line shows for a value that is absent (a student without a
// Vorel ID): never a runtime's "(null)" or "<nil>".
inline constexpr const char* LSKToolAbsentValueText = "-";
