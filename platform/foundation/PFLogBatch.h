#pragma once
// Logging on paths taken once per device or per message, where a line
// costs more than the work it reports.
//
// PF_LOG_DEBUG / PF_LOG_INFO: a line whose arguments are evaluated only when
// its level is written:
//   PF_LOG_INFO(logger, "%{public}@ on %{public}@", request->description(), identifier);
// costs one comparison when info is off, where logger.info(...) would build
// every argument (each description()) first.
//
// PFLogBatch: lines a batch would write once per item (a lock sent to each
// device of a class, each device's answer) written once per batch: note()
// counts a line's text, and once the batch is over each text is written
// once, in the order first noted, as it is when it came once and with
// " (N times)" after it when it came N times. A batch is over once the main
// loop has run what was pending when its first note came, or, for a batch
// given a window, that many seconds of the main loop's clock after its
// first note: a class's requests and answers come over many turns of the
// loop, as their frames arrive, and a batch of one turn would still write
// a line for every few devices. A text is counted only while its level is
// written, so a batch at a level that is off costs one comparison per note.
// Any thread may note; the lines are written on the main loop.
// PFLogBatch::flushAll() writes what every batch holds now: a program calls
// it as it ends, so the lines of its last window are not lost.

#include <cstddef>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/PFLogger.h"

#define PF_LOG_AT_LEVEL_(level, method, logger, ...)                          \
  do {                                                                        \
    if (PFLogger::isEnabled(PFLogLevel::level)) (logger).method(__VA_ARGS__); \
  } while (false)
#define PF_LOG_DEBUG(logger, ...) PF_LOG_AT_LEVEL_(Debug, debug, logger, __VA_ARGS__)
#define PF_LOG_INFO(logger, ...) PF_LOG_AT_LEVEL_(Info, info, logger, __VA_ARGS__)

class PFLogBatch {
 public:
  // `logger` must outlive the batch, and the batch the main loop's next
  // turn after a note, or its window's end (both are usually static).
  PFLogBatch(const PFLogger& logger, PFLogLevel level, double windowSeconds = 0);
  ~PFLogBatch();
  PFLogBatch(const PFLogBatch&) = delete;
  PFLogBatch& operator=(const PFLogBatch&) = delete;

  bool isEnabled() const { return PFLogger::isEnabled(level_); }
  void note(std::string text);
  static void flushAll();

 private:
  void flush();

  const PFLogger& logger_;
  PFLogLevel level_;
  double window_;
  std::vector<std::pair<std::string, std::size_t>> counts_;
  bool flushPending_ = false;
  std::mutex mutex_;
};
