#pragma once
// Log lines on standard error: "<time> <level> <subsystem>/<category>: <message>",
// with the message built by PFFormat and %{private} arguments shown as
// "<private>". The threshold comes from LESSONARY_LOG_LEVEL (debug, info,
// error, none; default info), read once. A message below the threshold is not
// formatted at all. When standard error is the journal's stream (a systemd
// service: JOURNAL_STREAM names it), each line is "<N><subsystem>/<category>:
// <message>" instead, N the journal's priority of its level, without the
// time, which the journal keeps.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/PFFormat.h"

enum class PFLogLevel : std::uint8_t { Debug = 0, Info = 1, Error = 2, Fault = 3, None = 4 };

class PFLogger {
 public:
  PFLogger(std::string subsystem, std::string category)
      : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

  template <class... A>
  void debug(std::string_view format, const A&... args) const {
    if (isEnabled(PFLogLevel::Debug)) log(PFLogLevel::Debug, format, {PFFormatArg(args)...});
  }
  template <class... A>
  void info(std::string_view format, const A&... args) const {
    if (isEnabled(PFLogLevel::Info)) log(PFLogLevel::Info, format, {PFFormatArg(args)...});
  }
  template <class... A>
  void error(std::string_view format, const A&... args) const {
    if (isEnabled(PFLogLevel::Error)) log(PFLogLevel::Error, format, {PFFormatArg(args)...});
  }
  template <class... A>
  void fault(std::string_view format, const A&... args) const {
    if (isEnabled(PFLogLevel::Fault)) log(PFLogLevel::Fault, format, {PFFormatArg(args)...});
  }

  const std::string& subsystem() const { return subsystem_; }
  const std::string& category() const { return category_; }

  static bool isEnabled(PFLogLevel level) { return level >= threshold() && level != PFLogLevel::None; }
  static PFLogLevel threshold();
  // "debug", "info", "error", "fault"; anything else (including none) gives
  // nothing.
  static std::optional<PFLogLevel> levelNamed(std::string_view name);

 private:
  void log(PFLogLevel level, std::string_view format, std::initializer_list<PFFormatArg> args) const;

  std::string subsystem_;
  std::string category_;
};

// The line of a message as written to standard error (the journal's form or
// the plain one).
std::string PFLogFormatLine(PFLogLevel level, std::string_view subsystem, std::string_view category,
                            std::string_view message, bool forJournal);
// Whether `descriptor` is the stream `journalStream` (JOURNAL_STREAM's
// "<device>:<inode>") names.
bool PFLogDescriptorIsJournalStream(int descriptor, const char* journalStream);

// Sets the threshold for its life (tests; lines still go to standard error).
class PFScopedLogThreshold {
 public:
  explicit PFScopedLogThreshold(PFLogLevel threshold);
  ~PFScopedLogThreshold();
  PFScopedLogThreshold(const PFScopedLogThreshold&) = delete;
  PFScopedLogThreshold& operator=(const PFScopedLogThreshold&) = delete;

 private:
  PFLogLevel previous_;
};

// One line as a test sees it.
struct PFLogRecord {
  PFLogLevel level;
  std::string subsystem;
  std::string category;
  std::string message;  // formatted, private arguments redacted
};

// Test only: while it lives, log lines go to it instead of standard error
// and the threshold is the one given (debug by default, so a test sees
// everything). Captures nest; the innermost one receives the lines.
class PFLogCapture {
 public:
  explicit PFLogCapture(PFLogLevel threshold = PFLogLevel::Debug);
  ~PFLogCapture();
  PFLogCapture(const PFLogCapture&) = delete;
  PFLogCapture& operator=(const PFLogCapture&) = delete;

  std::vector<PFLogRecord> records() const;
  // True when any captured message contains `text`.
  bool contains(std::string_view text) const;
  void clear();

 private:
  friend class PFLogger;
  void append(PFLogRecord record);  // under the logger's output lock

  struct State;
  std::unique_ptr<State> state_;
  PFLogCapture* previous_ = nullptr;
  PFLogLevel previousThreshold_;
};
