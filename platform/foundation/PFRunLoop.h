#pragma once
// The main run loop: one FIFO executor on the main thread for posted blocks,
// main-queue dispatch, timers and file-descriptor readiness.

#include <functional>
#include <memory>

#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFTimeSource.h"

class PFRunLoop {
 public:
  using Block = std::function<void()>;
  enum class FdEvent { Readable, Writable };

  static PFRunLoop& main();

  // Queues `block` to run on the main thread after everything queued before
  // it. Never runs inline, even when called on the main thread. Thread-safe.
  void performBlock(Block block);
  // Runs `block` after `seconds` on the main thread (fire and forget).
  void performBlockAfterDelay(double seconds, Block block);
  // Like performBlockAfterDelay, but the timer is cancelled by cancel() or
  // when the last reference to the token goes away.
  PFCancelableRef scheduleTimer(double seconds, Block block);

  // The time source's clock, in seconds.
  double now() const;
  PFTimeSource& timeSource() const;
  // Replaces the clock (tests); nullptr restores the real one. Main thread only.
  void setTimeSource(std::shared_ptr<PFTimeSource> source);

  // Calls `handler` on the main thread each time `fd` becomes ready, until the
  // token is cancelled or released. The caller keeps owning `fd`.
  PFCancelableRef watchFileDescriptor(int fd, FdEvent event, std::function<void()> handler);

  // Runs until stop(). Main thread only.
  void run();
  void stop();
  // Runs the loop until `predicate` holds or `timeoutSeconds` of wall time pass;
  // answers whether the predicate held. Main thread only. For programs; tests
  // wait with PFRunMainLoopUntil (platform/foundation/testing), whose bound is
  // the tests' one.
  bool runUntil(const std::function<bool()>& predicate, double timeoutSeconds);
  // Runs every block that is ready now, without waiting; answers how many ran (tests).
  std::size_t runPending();

  struct Impl;
  Impl& impl() const { return *impl_; }

 private:
  PFRunLoop();
  ~PFRunLoop();
  std::unique_ptr<Impl> impl_;
};

// Main-queue dispatch is the same executor as the run loop.
inline void PFDispatchMain(PFRunLoop::Block block) { PFRunLoop::main().performBlock(std::move(block)); }
