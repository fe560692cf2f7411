#include "platform/foundation/PFRunLoop.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFRunLoopAsio.h"

namespace {
// Static initialisation runs on the process's main thread.
const std::thread::id gMainThreadId = std::this_thread::get_id();

double steadySeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// A timer whose handler checks the flag, so a cancel that wins the race with
// an already-queued expiry still keeps the block from running.
struct TimerState {
  std::atomic<bool> cancelled{false};
  asio::steady_timer timer;
  explicit TimerState(asio::io_context& io) : timer(io) {}
};

class TimerToken final : public PFCancelable {
 public:
  explicit TimerToken(std::shared_ptr<TimerState> s) : state_(std::move(s)) {}
  void cancel() override {
    if (state_->cancelled.exchange(true)) return;
    auto state = state_;
    asio::post(state->timer.get_executor(), [state] { state->timer.cancel(); });
  }

 private:
  std::shared_ptr<TimerState> state_;
};

class SteadyTimeSource final : public PFTimeSource {
 public:
  explicit SteadyTimeSource(asio::io_context& io) : io_(io) {}
  double now() const override { return steadySeconds(); }
  PFCancelableRef scheduleAt(double deadline, std::function<void()> block) override {
    auto state = std::make_shared<TimerState>(io_);
    // A deadline from outside (a peer's time-out) may be huge or NaN; past
    // about 30 years it is "never", and converting more would overflow.
    double delay = deadline - now();
    delay = delay > 0 ? std::min(delay, 1e9) : 0.0;
    state->timer.expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(delay)));
    state->timer.async_wait([state, block = std::move(block)](const asio::error_code& ec) {
      if (!ec && !state->cancelled.load()) block();
    });
    return std::make_shared<TimerToken>(state);
  }

 private:
  asio::io_context& io_;
};

// Cancels on release as well as on cancel().
class OwningCancelable final : public PFCancelable {
 public:
  explicit OwningCancelable(PFCancelableRef inner) : inner_(std::move(inner)) {}
  ~OwningCancelable() override { cancel(); }
  void cancel() override {
    std::lock_guard lock(mutex_);
    if (inner_) inner_->cancel();
    inner_.reset();
  }

 private:
  std::mutex mutex_;
  PFCancelableRef inner_;
};

struct FdWatch : std::enable_shared_from_this<FdWatch> {
  asio::posix::stream_descriptor descriptor;
  asio::posix::descriptor_base::wait_type wait;
  std::function<void()> handler;
  std::atomic<bool> cancelled{false};
  FdWatch(asio::io_context& io, int fd, asio::posix::descriptor_base::wait_type w, std::function<void()> h)
      : descriptor(io, fd), wait(w), handler(std::move(h)) {}
  ~FdWatch() {
    // The caller owns the descriptor: hand it back instead of closing it.
    descriptor.release();
  }
  void arm() {
    auto self = shared_from_this();
    descriptor.async_wait(wait, [self](const asio::error_code& ec) {
      if (ec || self->cancelled.load()) return;
      self->handler();
      if (!self->cancelled.load()) self->arm();
    });
  }
};

class FdToken final : public PFCancelable {
  static void leaveLoop(FdWatch& watch) {
    asio::error_code ignored;
    watch.descriptor.cancel(ignored);
    // Out of the loop's poll set, still open: the caller owns it.
    watch.descriptor.release();
  }

 public:
  explicit FdToken(std::shared_ptr<FdWatch> w) : watch_(std::move(w)) {}
  ~FdToken() override { cancel(); }
  void cancel() override {
    std::shared_ptr<FdWatch> watch;
    {
      std::lock_guard lock(mutex_);
      watch.swap(watch_);
    }
    if (!watch || watch->cancelled.exchange(true)) return;
    // On the loop's own thread the descriptor leaves the loop now: its owner
    // may close it next, and the number then goes to the next socket or
    // file, whose watch a later removal of this one would take away too.
    const bool now = PFIsMainThread();
    if (now) leaveLoop(*watch);
    // The handler goes on a later turn: this may be a call from inside it.
    asio::post(watch->descriptor.get_executor(), [watch, now] {
      if (!now) leaveLoop(*watch);
      watch->handler = nullptr;
    });
  }

 private:
  std::mutex mutex_;
  std::shared_ptr<FdWatch> watch_;
};
}  // namespace

bool PFIsMainThread() { return std::this_thread::get_id() == gMainThreadId; }

struct PFRunLoop::Impl {
  asio::io_context io{1};
  asio::executor_work_guard<asio::io_context::executor_type> guard{io.get_executor()};
  std::shared_ptr<PFTimeSource> steady = std::make_shared<SteadyTimeSource>(io);
  std::shared_ptr<PFTimeSource> source = steady;
  std::atomic<bool> stopRequested{false};
};

PFRunLoop::PFRunLoop() : impl_(std::make_unique<Impl>()) {}
PFRunLoop::~PFRunLoop() = default;

PFRunLoop& PFRunLoop::main() {
  // Never destroyed: blocks may still be posted from worker threads while
  // the process exits.
  static PFRunLoop* loop = new PFRunLoop();
  return *loop;
}

asio::io_context& PFRunLoopIOContext() { return PFRunLoop::main().impl().io; }

void PFRunLoop::performBlock(Block block) { asio::post(impl_->io, std::move(block)); }

void PFRunLoop::performBlockAfterDelay(double seconds, Block block) {
  auto& source = timeSource();
  source.scheduleAt(source.now() + seconds, std::move(block));
}

PFCancelableRef PFRunLoop::scheduleTimer(double seconds, Block block) {
  auto& source = timeSource();
  return std::make_shared<OwningCancelable>(source.scheduleAt(source.now() + seconds, std::move(block)));
}

double PFRunLoop::now() const { return timeSource().now(); }

PFTimeSource& PFRunLoop::timeSource() const { return *impl_->source; }

void PFRunLoop::setTimeSource(std::shared_ptr<PFTimeSource> source) {
  PF_ASSERT_MAIN_THREAD();
  impl_->source = source ? std::move(source) : impl_->steady;
}

PFCancelableRef PFRunLoop::watchFileDescriptor(int fd, FdEvent event, std::function<void()> handler) {
  auto wait = event == FdEvent::Readable ? asio::posix::descriptor_base::wait_read
                                         : asio::posix::descriptor_base::wait_write;
  auto watch = std::make_shared<FdWatch>(impl_->io, fd, wait, std::move(handler));
  watch->arm();
  return std::make_shared<FdToken>(watch);
}

void PFRunLoop::run() {
  PF_ASSERT_MAIN_THREAD();
  impl_->stopRequested = false;
  while (!impl_->stopRequested.load()) {
    impl_->io.run_one();
    if (impl_->io.stopped()) impl_->io.restart();
  }
}

void PFRunLoop::stop() {
  impl_->stopRequested = true;
  // Wake run() if it is waiting.
  asio::post(impl_->io, [] {});
}

bool PFRunLoop::runUntil(const std::function<bool()>& predicate, double timeoutSeconds) {
  PF_ASSERT_MAIN_THREAD();
  const double deadline = steadySeconds() + timeoutSeconds;
  while (!predicate()) {
    const double remaining = deadline - steadySeconds();
    if (remaining <= 0) return false;
    impl_->io.run_one_for(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(std::min(remaining, 0.05))));
    if (impl_->io.stopped()) impl_->io.restart();
  }
  return true;
}

std::size_t PFRunLoop::runPending() {
  PF_ASSERT_MAIN_THREAD();
  std::size_t count = 0;
  // poll_one runs handlers that are ready, including ones queued by the
  // handlers themselves; bound the drain so a block that re-posts itself
  // cannot spin for ever.
  for (std::size_t i = 0; i < 1000000; ++i) {
    if (impl_->io.poll_one() == 0) break;
    ++count;
  }
  if (impl_->io.stopped()) impl_->io.restart();
  return count;
}
