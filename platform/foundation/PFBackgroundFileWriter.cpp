/*
 * Writes the newest contents of one file on a pool worker, with at most one write under way at a
 * time. A single slot holds the data to write next, and a busy flag says that someone is already
 * writing, so write() starts a worker only when the flag is clear. The mutex guards the slot and
 * the flag and is not held during disk work. flush(), which the destructor calls, sleeps until
 * both are clear.
 */
#include "platform/foundation/PFBackgroundFileWriter.h"

#include <condition_variable>
#include <mutex>
#include <optional>

#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFWorkerPool.h"

struct PFBackgroundFileWriter::State {
  std::string path;
  mode_t mode;
  bool syncToDisk = true;
  FailureHandler failed;
  std::mutex mutex;
  std::condition_variable quiet;
  std::optional<PFData> pending;
  // A write is under way (a worker's or writeNow's).
  bool busy = false;

  bool writeToDisk(const PFData& data, PFErrorRef* error) const {
    return PFFileManager::defaultManager().writeDataAtomically(data, path, mode, error, syncToDisk);
  }

  // Runs on a worker until nothing is pending.
  static void drain(const std::shared_ptr<State>& state) {
    for (;;) {
      PFData data;
      {
        std::lock_guard lock(state->mutex);
        if (!state->pending) {
          state->busy = false;
          state->quiet.notify_all();
          return;
        }
        data = std::move(*state->pending);
        state->pending.reset();
      }
      PFErrorRef error;
      // Runs unlocked but with busy still set: the handler may call write(), which just fills the
      // slot, but flush() or writeNow() from here would wait forever.
      if (!state->writeToDisk(data, &error) && state->failed) state->failed(error);
    }
  }
};

PFBackgroundFileWriter::PFBackgroundFileWriter(std::string path, mode_t mode, FailureHandler failed, bool syncToDisk)
    : state_(std::make_shared<State>()) {
  state_->path = std::move(path);
  state_->mode = mode;
  state_->syncToDisk = syncToDisk;
  state_->failed = std::move(failed);
}

PFBackgroundFileWriter::~PFBackgroundFileWriter() { flush(); }

const std::string& PFBackgroundFileWriter::path() const { return state_->path; }

void PFBackgroundFileWriter::write(PFData data) {
  {
    std::lock_guard lock(state_->mutex);
    state_->pending = std::move(data);
    if (state_->busy) return;  // the write on its way takes it next
    state_->busy = true;
  }
  // The job shares ownership of the state, because the destructor may return as soon as drain()
  // signals quiet, while the worker is still releasing the mutex.
  PFWorkerPool::shared().submit([state = state_] { State::drain(state); });
}

bool PFBackgroundFileWriter::writeNow(const PFData& data, PFErrorRef* error) {
  {
    std::unique_lock lock(state_->mutex);
    state_->quiet.wait(lock, [&] { return !state_->busy; });
    state_->pending.reset();
    state_->busy = true;
  }
  // A failure here goes to the caller through the result and `error`, not to the failure handler.
  const bool written = state_->writeToDisk(data, error);
  bool more = false;
  {
    std::lock_guard lock(state_->mutex);
    // If data arrived meanwhile, busy stays set and passes to the worker submitted below, so no
    // other write can slip in between.
    more = state_->pending.has_value();
    if (!more) {
      state_->busy = false;
      state_->quiet.notify_all();
    }
  }
  // Given by another thread meanwhile: it goes out as any other.
  if (more) PFWorkerPool::shared().submit([state = state_] { State::drain(state); });
  return written;
}

void PFBackgroundFileWriter::flush() {
  std::unique_lock lock(state_->mutex);
  state_->quiet.wait(lock, [&] { return !state_->busy && !state_->pending; });
}
