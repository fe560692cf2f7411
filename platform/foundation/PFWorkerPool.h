#pragma once
// The worker threads shared by every operation queue: a small pool of our
// own whose threads are made on demand, up to a bound, and then kept.

#include <cstddef>
#include <functional>

class PFWorkerPool {
 public:
  using Task = std::function<void()>;

  // The process's pool. Never destroyed: a worker may still be running while
  // the process exits.
  static PFWorkerPool& shared();

  // Runs `task` on a worker thread, never inline. Tasks start in the order
  // given; a thread is added when none is idle and the bound allows.
  void submit(Task task);

  // Waits until no task is queued or running, at most `timeoutSeconds`;
  // true if the pool went quiet. For a process about to end: work still
  // running then would meet libraries being torn down.
  bool waitUntilIdle(double timeoutSeconds);

  std::size_t maxThreadCount() const { return maxThreads_; }
  // Threads made so far (for tests).
  std::size_t threadCount() const;

  explicit PFWorkerPool(std::size_t maxThreads);
  ~PFWorkerPool();
  PFWorkerPool(const PFWorkerPool&) = delete;
  PFWorkerPool& operator=(const PFWorkerPool&) = delete;

 private:
  struct Impl;
  Impl* impl_;
  std::size_t maxThreads_;
};
