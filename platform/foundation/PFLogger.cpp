/*
 * Writes log lines to standard error, or hands them to a capture while one is alive. A message
 * that has passed its level check is formatted with private arguments redacted, laid out for the
 * journal or in the plain form, and then delivered under one output lock. The threshold is an
 * atomic read without that lock. Scoped thresholds and captures swap it and put back what they
 * found, so they must end in reverse order of creation.
 */
#include "platform/foundation/PFLogger.h"

#include <sys/stat.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>

namespace {

// Letter case is ignored, so "DEBUG" works. "none" is matched here because levelNamed() gives
// nothing for it; an unknown or empty name means info.
PFLogLevel levelFromEnvironment() {
  const char* text = std::getenv("LESSONARY_LOG_LEVEL");
  if (!text) return PFLogLevel::Info;
  std::string name(text);
  for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (name == "none") return PFLogLevel::None;
  return PFLogger::levelNamed(name).value_or(PFLogLevel::Info);
}

// A function-local static, so the environment is read at first use and a logger called from
// another file's static initialiser finds the threshold ready.
std::atomic<PFLogLevel>& thresholdStorage() {
  static std::atomic<PFLogLevel> threshold{levelFromEnvironment()};
  return threshold;
}

// Serialises output so that one line never interleaves with another, and
// guards the capture stack.
std::mutex& outputMutex() {
  static std::mutex m;
  return m;
}
// The innermost living capture, linked to the outer ones through previous_; null sends lines to
// standard error. Touched under outputMutex().
PFLogCapture* gCapture = nullptr;

const char* levelName(PFLogLevel level) {
  switch (level) {
    case PFLogLevel::Debug: return "debug";
    case PFLogLevel::Info: return "info";
    case PFLogLevel::Error: return "error";
    case PFLogLevel::Fault: return "fault";
    case PFLogLevel::None: break;
  }
  return "none";
}

// Keeps a message on one line: a newline or other control character in an
// argument (text from a peer, a file name) cannot start a forged line.
void appendEscaped(std::string& out, std::string_view message) {
  static constexpr char kHex[] = "0123456789abcdef";
  // The unsigned type matters: as a signed char, a UTF-8 byte above 0x7f would be negative, pass
  // the test for control characters and be escaped.
  for (unsigned char c : message) {
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (c < 0x20 || c == 0x7f) {
      // Two hex digits, high half first: byte 0x1b becomes "\x1b".
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else out += static_cast<char>(c);
  }
}

std::string timestamp() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  // The result goes into this call's own tm, as log() builds lines before it takes the output lock
  // and several threads may be here at once.
  localtime_r(&seconds, &tm);
  char buf[32];
  const std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  char fraction[8];
  // Padded to three digits: 7 ms gives ".007", not ".7".
  std::snprintf(fraction, sizeof fraction, ".%03d", static_cast<int>(millis));
  return std::string(buf, n) + fraction;
}

// The journal's priority prefix of a level (sd-daemon's), which journald
// reads off the start of each line and strips.
const char* journalPrefix(PFLogLevel level) {
  switch (level) {
    case PFLogLevel::Debug: return SD_DEBUG;
    case PFLogLevel::Info: return SD_INFO;
    case PFLogLevel::Error: return SD_ERR;
    case PFLogLevel::Fault: return SD_CRIT;
    case PFLogLevel::None: break;
  }
  return SD_INFO;
}

bool standardErrorIsJournal() {
  // Decided at the first line logged and kept, so a later redirection of standard error does not
  // change the form.
  static const bool journal = PFLogDescriptorIsJournalStream(STDERR_FILENO, std::getenv("JOURNAL_STREAM"));
  return journal;
}

}  // namespace

bool PFLogDescriptorIsJournalStream(int descriptor, const char* journalStream) {
  if (!journalStream || !*journalStream) return false;
  struct stat info {};
  if (::fstat(descriptor, &info) != 0) return false;
  // Only the stream it names: a program whose standard error was sent
  // elsewhere by its caller inherits the variable but not the stream.
  const std::string expected =
      std::to_string(static_cast<unsigned long long>(info.st_dev)) + ":" + std::to_string(static_cast<unsigned long long>(info.st_ino));
  // Both numbers are written in decimal and compared as text: device 9 and inode 1234 must read
  // "9:1234".
  return expected == journalStream;
}

std::string PFLogFormatLine(PFLogLevel level, std::string_view subsystem, std::string_view category,
                            std::string_view message, bool forJournal) {
  std::string line;
  if (forJournal) {
    // The journal stamps each line with its time and keeps the level.
    line = journalPrefix(level);
  } else {
    line = timestamp();
    line += ' ';
    line += levelName(level);
    line += ' ';
  }
  line += subsystem;
  line += '/';
  line += category;
  line += ": ";
  appendEscaped(line, message);
  // Added after the escaping, which would have turned it into a visible "\n".
  line += '\n';
  return line;
}

// Relaxed order is enough, since the level publishes no other data.
PFLogLevel PFLogger::threshold() { return thresholdStorage().load(std::memory_order_relaxed); }

std::optional<PFLogLevel> PFLogger::levelNamed(std::string_view name) {
  if (name == "debug") return PFLogLevel::Debug;
  if (name == "info") return PFLogLevel::Info;
  if (name == "error") return PFLogLevel::Error;
  if (name == "fault") return PFLogLevel::Fault;
  return std::nullopt;
}

void PFLogger::log(PFLogLevel level, std::string_view format, std::initializer_list<PFFormatArg> args) const {
  std::string message = PFFormatArgs(format, args, {.redactPrivate = true});
  // Formatted and laid out before the lock, so slow arguments do not hold up other threads, and
  // before the message is moved into a record.
  std::string line = PFLogFormatLine(level, subsystem_, category_, message, standardErrorIsJournal());

  std::lock_guard lock(outputMutex());
  if (gCapture) {
    // The record takes the message unescaped, so contains() searches the text as formatted, real
    // newlines included.
    gCapture->append({level, subsystem_, category_, std::move(message)});
    return;
  }
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// The exchange reads the old level and sets the new one in one step, so a change by another thread
// cannot fall between.
PFScopedLogThreshold::PFScopedLogThreshold(PFLogLevel threshold)
    : previous_(thresholdStorage().exchange(threshold)) {}
PFScopedLogThreshold::~PFScopedLogThreshold() { thresholdStorage().store(previous_); }

struct PFLogCapture::State {
  std::vector<PFLogRecord> records;
};

// A line that passed its level check under the old threshold still lands here if it gets the lock
// after this.
PFLogCapture::PFLogCapture(PFLogLevel threshold) : state_(std::make_unique<State>()) {
  std::lock_guard lock(outputMutex());
  previous_ = gCapture;
  gCapture = this;
  previousThreshold_ = thresholdStorage().exchange(threshold);
}

// Taking the lock waits out a log() that is appending here, before the records are freed.
PFLogCapture::~PFLogCapture() {
  std::lock_guard lock(outputMutex());
  gCapture = previous_;
  thresholdStorage().store(previousThreshold_);
}

// Takes no lock itself: log() already holds outputMutex(), which is not recursive.
void PFLogCapture::append(PFLogRecord record) { state_->records.push_back(std::move(record)); }

// Returns a copy, which the caller can walk while other threads go on logging.
std::vector<PFLogRecord> PFLogCapture::records() const {
  std::lock_guard lock(outputMutex());
  return state_->records;
}

bool PFLogCapture::contains(std::string_view text) const {
  std::lock_guard lock(outputMutex());
  for (const auto& r : state_->records)
    if (r.message.find(text) != std::string::npos) return true;
  return false;
}

void PFLogCapture::clear() {
  std::lock_guard lock(outputMutex());
  state_->records.clear();
}
