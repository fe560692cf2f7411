#include "platform/foundation/PFWorkerPool.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/foundation/PFAssert.h"

struct PFWorkerPool::Impl {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Task> tasks;
  std::size_t threads = 0;
  std::size_t idle = 0;
  bool stopping = false;
  std::size_t running = 0;  // threads still inside their loop
  std::condition_variable allStopped;
  std::size_t busy = 0;  // tasks being run
  std::condition_variable quiet;

  void loop() {
    std::unique_lock lock(mutex);
    for (;;) {
      ++idle;
      wake.wait(lock, [&] { return stopping || !tasks.empty(); });
      --idle;
      if (tasks.empty()) break;  // stopping and drained
      Task task = std::move(tasks.front());
      tasks.pop_front();
      ++busy;
      lock.unlock();
      task();
      task = nullptr;  // release what it captured before waiting again
      lock.lock();
      if (--busy == 0 && tasks.empty()) quiet.notify_all();
    }
    if (--running == 0) allStopped.notify_all();
  }
};

PFWorkerPool::PFWorkerPool(std::size_t maxThreads) : impl_(new Impl), maxThreads_(std::max<std::size_t>(1, maxThreads)) {}

PFWorkerPool::~PFWorkerPool() {
  // Only pools other than shared() are destroyed: let their threads drain the
  // queue and leave, then free the state they share.
  std::unique_lock lock(impl_->mutex);
  impl_->stopping = true;
  impl_->wake.notify_all();
  impl_->allStopped.wait(lock, [&] { return impl_->running == 0; });
  lock.unlock();
  delete impl_;
}

PFWorkerPool& PFWorkerPool::shared() {
  // Most work here waits on the network or the main thread rather than
  // computing, so the bound is generous; threads are only made when needed.
  static PFWorkerPool* pool = new PFWorkerPool(64);
  return *pool;
}

void PFWorkerPool::submit(Task task) {
  PF_PARAMETER_ASSERT(task);
  std::lock_guard lock(impl_->mutex);
  PF_ASSERT(!impl_->stopping, "%@: the pool is shutting down", __func__);
  impl_->tasks.push_back(std::move(task));
  if (impl_->idle < impl_->tasks.size() && impl_->threads < maxThreads_) {
    ++impl_->threads;
    ++impl_->running;
    Impl* impl = impl_;
    std::thread([impl] { impl->loop(); }).detach();
  } else {
    impl_->wake.notify_one();
  }
}

bool PFWorkerPool::waitUntilIdle(double timeoutSeconds) {
  std::unique_lock lock(impl_->mutex);
  return impl_->quiet.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
                               [&] { return impl_->busy == 0 && impl_->tasks.empty(); });
}

std::size_t PFWorkerPool::threadCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->threads;
}
