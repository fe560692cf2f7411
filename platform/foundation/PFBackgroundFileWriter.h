#pragma once
// Keeps one file up to date without making its writer wait for the disk:
// each write goes to a temporary file that is synced and renamed over the
// file (a crash leaves the old contents or the new, never a mix), on a
// worker of the shared pool. Writes given while one is on its way merge:
// only the newest is written next. Destroying the writer waits for what it
// was given, so nothing handed to it is lost when its owner goes.

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/PFData.h"
#include "platform/foundation/PFError.h"

class PFBackgroundFileWriter {
 public:
  // Told of a write that failed, on the worker that tried it.
  using FailureHandler = std::function<void(const PFErrorRef&)>;

  // Without `syncToDisk` each write stays whole across a killed process but
  // waits for no disk (see PFFileManager::writeDataAtomically).
  PFBackgroundFileWriter(std::string path, mode_t mode, FailureHandler failed = {}, bool syncToDisk = true);
  ~PFBackgroundFileWriter();
  PFBackgroundFileWriter(const PFBackgroundFileWriter&) = delete;
  PFBackgroundFileWriter& operator=(const PFBackgroundFileWriter&) = delete;

  const std::string& path() const;

  // Returns at once; `data` replaces any write not yet begun.
  void write(PFData data);
  // Writes `data` on the calling thread once the write on its way is done;
  // one not yet begun is dropped, `data` being newer.
  [[nodiscard]] bool writeNow(const PFData& data, PFErrorRef* error = nullptr);
  // Waits until everything given is on disk (or has failed).
  void flush();

 private:
  struct State;
  std::shared_ptr<State> state_;
};
