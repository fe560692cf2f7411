#include "platform/foundation/PFOperationQueue.h"

#include <algorithm>
#include <condition_variable>
#include <list>
#include <mutex>
#include <unordered_map>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/PFWorkerPool.h"

namespace {
// A barrier's block runs whatever happens: cancelling it does not skip it.
class BarrierOperation final : public PFOperation {
 public:
  explicit BarrierOperation(std::function<void()> block) : block_(std::move(block)) {}
  bool isAsynchronous() const override { return false; }

 protected:
  void main() override {
    if (block_) block_();
    block_ = nullptr;
  }
  void cancelledBeforeStart() override { main(); }

 private:
  std::function<void()> block_;
};
}  // namespace

struct PFOperationQueue::Impl : std::enable_shared_from_this<PFOperationQueue::Impl> {
  struct Entry {
    PFOperationRef operation;
    bool barrier = false;
    bool dispatched = false;  // handed to the pool or the main loop
    bool holdsSlot = false;   // counted in `executing`
    PFCancelableRef token;
  };

  explicit Impl(bool main) : onMain(main), maxConcurrent(main ? 1 : DefaultMaxConcurrentOperationCount) {}

  const bool onMain;
  mutable std::mutex mutex;
  std::condition_variable drained;
  std::list<Entry> entries;
  // Every entry before it has been dispatched: a queue holding hundreds of
  // operations (a class's requests) does not walk them on each start and end.
  std::list<Entry>::iterator firstWaiting = entries.end();
  std::size_t barriers = 0;
  std::unordered_map<const PFOperation*, std::list<Entry>::iterator> byOperation;
  int maxConcurrent;
  bool limitSet = false;  // by setMaxConcurrentOperationCount: waiting operations count
  int executing = 0;
  bool suspended = false;
  std::string name;
  PFOperation::QualityOfService qos = PFOperation::QualityOfService::Default;

  void add(const PFOperationRef& operation, bool barrier) {
    PF_PARAMETER_ASSERT(operation);
    PF_ASSERT(!operation->enqueued_.exchange(true), "%@ is already in a queue", operation->className());
    PF_ASSERT(!operation->isExecuting() && !operation->isFinished(), "%@ has already started or ended",
              operation->className());
    // The observer holds the queue's state, so work in flight keeps it alive
    // after the queue object is gone; the entry's end breaks the cycle.
    auto self = shared_from_this();
    auto token = operation->addStateObserver([self](PFOperation& op, PFOperation::StateChange change) {
      if (change == PFOperation::StateChange::Finished) self->ended(op);
      else if (change == PFOperation::StateChange::Ready) self->pump();
    });
    {
      std::lock_guard lock(mutex);
      entries.push_back({operation, barrier, false, false, std::move(token)});
      byOperation.emplace(operation.get(), std::prev(entries.end()));
      if (firstWaiting == entries.end()) firstWaiting = std::prev(entries.end());
      if (barrier) ++barriers;
    }
    // An operation ended by its own code between the checks above and the
    // observer's registration would not be heard.
    if (operation->isFinished()) ended(*operation);
    pump();
  }

  void ended(PFOperation& operation) {
    // Dropped outside the lock: the last reference to an operation may hold
    // the last one to a queue, whose release comes back here.
    PFCancelableRef token;
    PFOperationRef held;
    {
      std::lock_guard lock(mutex);
      auto found = byOperation.find(&operation);
      if (found == byOperation.end()) return;
      auto it = found->second;
      byOperation.erase(found);
      if (it->holdsSlot) --executing;
      if (it->barrier) --barriers;
      if (it == firstWaiting) firstWaiting = std::next(it);
      token = std::move(it->token);
      held = std::move(it->operation);
      entries.erase(it);
      if (entries.empty()) drained.notify_all();
    }
    token.reset();
    held.reset();
    pump();
  }

  // Starts what may start now: ready operations in the order added, up to
  // the limit, none past a barrier, and a barrier only once it is first.
  void pump() {
    std::vector<PFOperationRef> toStart;
    {
      std::lock_guard lock(mutex);
      if (suspended) return;
      int running = executing;
      // With a barrier the order before it matters: the whole list is read.
      for (auto it = barriers > 0 ? entries.begin() : firstWaiting; it != entries.end(); ++it) {
        Entry& entry = *it;
        if (entry.barrier) {
          if (!entry.dispatched && &entry == &entries.front()) {
            entry.dispatched = true;
            entry.holdsSlot = true;
            ++running;
            toStart.push_back(entry.operation);
          }
          break;
        }
        if (entry.dispatched) continue;
        if (running >= maxConcurrent) break;
        if (!entry.operation->isReady()) continue;
        entry.dispatched = true;
        entry.holdsSlot = true;
        ++running;
        toStart.push_back(entry.operation);
      }
      executing = running;
      while (firstWaiting != entries.end() && firstWaiting->dispatched) ++firstWaiting;
    }
    for (auto& operation : toStart) dispatch(std::move(operation));
  }

  void dispatch(PFOperationRef operation) {
    if (onMain) return PFRunLoop::main().performBlock([operation = std::move(operation)] { operation->start(); });
    if (operation->startsOnMainThread()) {
      return PFRunLoop::main().performBlock([self = shared_from_this(), operation = std::move(operation)] {
        operation->start();
        if (operation->isAsynchronous() && !operation->isFinished()) self->startedWaiting(*operation);
      });
    }
    PFWorkerPool::shared().submit([self = shared_from_this(), operation = std::move(operation)] {
      operation->start();
      if (operation->isAsynchronous() && !operation->isFinished()) self->startedWaiting(*operation);
    });
  }

  // An asynchronous operation whose main() returned before its end gives
  // its slot back, unless the queue's limit was set.
  void startedWaiting(PFOperation& operation) {
    {
      std::lock_guard lock(mutex);
      if (limitSet) return;
      auto found = byOperation.find(&operation);
      if (found == byOperation.end() || !found->second->holdsSlot) return;
      auto it = found->second;
      it->holdsSlot = false;
      --executing;
    }
    pump();
  }
};

PFOperationQueue::PFOperationQueue() : impl_(std::make_shared<Impl>(false)) {}
PFOperationQueue::PFOperationQueue(MainTag) : impl_(std::make_shared<Impl>(true)) {}

PFOperationQueue::~PFOperationQueue() {
  // Nothing would resume it any more: let what it holds run out.
  setSuspended(false);
}

const std::shared_ptr<PFOperationQueue>& PFOperationQueue::mainQueue() {
  static const auto* queue = new std::shared_ptr<PFOperationQueue>(new PFOperationQueue(MainTag{}));
  return *queue;
}

void PFOperationQueue::addOperation(const std::shared_ptr<PFOperation>& operation) { impl_->add(operation, false); }

void PFOperationQueue::addOperations(const std::vector<std::shared_ptr<PFOperation>>& operations,
                                     bool waitUntilFinished) {
  PF_ASSERT(!waitUntilFinished || !PFIsMainThread(),
            "%@: waiting on the main thread would deadlock", __func__);
  for (const auto& operation : operations) impl_->add(operation, false);
  if (!waitUntilFinished) return;
  for (const auto& operation : operations) {
    // Shared with the observer, which may still be running when the wait
    // below sees the operation finished and returns.
    struct Waiter {
      std::mutex mutex;
      std::condition_variable ended;
      bool done = false;
    };
    auto waiter = std::make_shared<Waiter>();
    auto token = operation->addStateObserver([waiter](PFOperation&, PFOperation::StateChange change) {
      if (change != PFOperation::StateChange::Finished) return;
      std::lock_guard lock(waiter->mutex);
      waiter->done = true;
      waiter->ended.notify_all();
    });
    std::unique_lock lock(waiter->mutex);
    waiter->ended.wait(lock, [&] { return waiter->done || operation->isFinished(); });
  }
}

void PFOperationQueue::addOperationWithBlock(std::function<void()> block) {
  PF_PARAMETER_ASSERT(block);
  impl_->add(std::make_shared<PFBlockOperation>(std::move(block)), false);
}

void PFOperationQueue::addBarrierBlock(std::function<void()> block) {
  PF_PARAMETER_ASSERT(block);
  impl_->add(std::make_shared<BarrierOperation>(std::move(block)), true);
}

std::vector<std::shared_ptr<PFOperation>> PFOperationQueue::operations() const {
  std::lock_guard lock(impl_->mutex);
  std::vector<std::shared_ptr<PFOperation>> result;
  result.reserve(impl_->entries.size());
  for (const auto& entry : impl_->entries) result.push_back(entry.operation);
  return result;
}

std::size_t PFOperationQueue::operationCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->entries.size();
}

int PFOperationQueue::maxConcurrentOperationCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->maxConcurrent;
}

void PFOperationQueue::setMaxConcurrentOperationCount(int count) {
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->onMain) return;
    impl_->maxConcurrent = count < 1 ? DefaultMaxConcurrentOperationCount : count;
    impl_->limitSet = count >= 1;
  }
  impl_->pump();
}

void PFOperationQueue::cancelAllOperations() {
  // Cancelled outside the queue's lock: a cancel may run subclass code that
  // ends the operation, which comes back here.
  for (const auto& operation : operations()) operation->cancel();
}

bool PFOperationQueue::isSuspended() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->suspended;
}

void PFOperationQueue::setSuspended(bool suspended) {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->suspended = suspended;
  }
  if (!suspended) impl_->pump();
}

std::string PFOperationQueue::name() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->name;
}

void PFOperationQueue::setName(std::string name) {
  std::lock_guard lock(impl_->mutex);
  impl_->name = std::move(name);
}

PFOperation::QualityOfService PFOperationQueue::qualityOfService() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->qos;
}

void PFOperationQueue::setQualityOfService(PFOperation::QualityOfService qos) {
  std::lock_guard lock(impl_->mutex);
  impl_->qos = qos;
}

void PFOperationQueue::waitUntilAllOperationsAreFinished() {
  PF_ASSERT(!PFIsMainThread(), "%@: waiting on the main thread would deadlock", __func__);
  std::unique_lock lock(impl_->mutex);
  impl_->drained.wait(lock, [&] { return impl_->entries.empty(); });
}

std::string PFOperationQueue::description() const {
  return PFFormat("<%@ %p %@ (%zu operations)>", className(), static_cast<const void*>(this), name(),
                  operationCount());
}
