#include "platform/foundation/PFLogBatch.h"

#include <algorithm>
#include <mutex>

#include "platform/foundation/PFRunLoop.h"

namespace {
// Every batch alive, for flushAll().
struct Batches {
  std::mutex mutex;
  std::vector<PFLogBatch*> batches;
};
Batches& allBatches() {
  static auto* batches = new Batches;
  return *batches;
}
}  // namespace

PFLogBatch::PFLogBatch(const PFLogger& logger, PFLogLevel level, double windowSeconds)
    : logger_(logger), level_(level), window_(windowSeconds) {
  std::lock_guard lock(allBatches().mutex);
  allBatches().batches.push_back(this);
}

PFLogBatch::~PFLogBatch() {
  std::lock_guard lock(allBatches().mutex);
  std::erase(allBatches().batches, this);
}

void PFLogBatch::flushAll() {
  std::lock_guard lock(allBatches().mutex);
  for (auto* batch : allBatches().batches) batch->flush();
}

void PFLogBatch::note(std::string text) {
  if (!isEnabled()) return;
  std::lock_guard lock(mutex_);
  // A batch has few distinct texts (one per request kind), so a scan is
  // cheaper than a map.
  auto it = std::find_if(counts_.begin(), counts_.end(), [&](const auto& entry) { return entry.first == text; });
  if (it != counts_.end()) ++it->second;
  else counts_.emplace_back(std::move(text), 1);
  if (std::exchange(flushPending_, true)) return;
  if (window_ <= 0) return PFRunLoop::main().performBlock([this] { flush(); });
  // The clock is the main loop's: the timer is set there. A clock replaced
  // before the window was over (a test's) drops the timer unrun: the next
  // note sets one on the clock of the time.
  struct Timer {
    explicit Timer(PFLogBatch* batch) : batch(batch) {}
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;
    PFLogBatch* batch;
    bool ran = false;
    ~Timer() {
      if (ran) return;
      std::lock_guard lock(batch->mutex_);
      batch->flushPending_ = false;
    }
  };
  auto timer = std::make_shared<Timer>(this);
  PFRunLoop::main().performBlock([timer] {
    PFRunLoop::main().performBlockAfterDelay(timer->batch->window_, [timer] {
      timer->ran = true;
      timer->batch->flush();
    });
  });
}

void PFLogBatch::flush() {
  std::vector<std::pair<std::string, std::size_t>> counts;
  {
    std::lock_guard lock(mutex_);
    flushPending_ = false;
    counts = std::exchange(counts_, {});
  }
  for (const auto& [text, count] : counts) {
    const std::string line = count == 1 ? text : text + " (" + std::to_string(count) + " times)";
    switch (level_) {
      case PFLogLevel::Debug: logger_.debug("%{public}@", line); break;
      case PFLogLevel::Info: logger_.info("%{public}@", line); break;
      case PFLogLevel::Error: logger_.error("%{public}@", line); break;
      case PFLogLevel::Fault: logger_.fault("%{public}@", line); break;
      case PFLogLevel::None: break;
    }
  }
}
