/*
 * Runs a unit of work from pending through executing to finished and tells observers about the
 * steps. start claims the pending phase, calls main or cancelledBeforeStart, and finishes
 * synchronous operations itself; finish closes the operation and hands the completion block to the
 * main run loop. mutex_ guards the fields and is released before observers or hooks are called,
 * while notifyMutex_ is held across a phase change and its delivery. Where both are needed,
 * notifyMutex_ is taken first. A dependency reports its end through the same observers, which
 * makes the waiting operation check its readiness again.
 */
#include "platform/foundation/PFOperation.h"

#include <algorithm>
#include <array>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFRunLoop.h"

struct PFOperation::Observer {
  StateObserver callback;
  std::atomic<bool> active{true};
  explicit Observer(StateObserver c) : callback(std::move(c)) {}
};

PFOperation::PFOperation() = default;
PFOperation::~PFOperation() = default;

// Dependencies are checked outside our lock, so that no thread ever holds two
// operations' locks at once.
bool PFOperation::dependenciesFinished() const {
  for (const auto& dependency : dependencies())
    if (!dependency->isFinished()) return false;
  return true;
}

bool PFOperation::isReady() const {
  {
    std::lock_guard lock(mutex_);
    // finish sets ending_ before the phase changes, so an operation being finished without a start
    // no longer counts as ready. Cancellation is not looked at: a cancelled operation still waits
    // for its dependencies.
    if (phase_ != Phase::Pending || ending_) return false;
  }
  return dependenciesFinished();
}

bool PFOperation::isExecuting() const {
  std::lock_guard lock(mutex_);
  return phase_ == Phase::Executing;
}

bool PFOperation::isFinished() const {
  std::lock_guard lock(mutex_);
  return phase_ == Phase::Finished;
}

bool PFOperation::isCancelled() const { return cancelled_.load(); }

void PFOperation::start() {
  bool wasCancelled = false;
  const bool dependenciesDone = dependenciesFinished();
  {
    // Held from the phase change until didBecomeExecuting returns, so a finish on another thread
    // cannot announce Finished before observers have heard Executing. notify locks it again on the
    // same thread, so it must be a recursive mutex.
    std::lock_guard notifyLock(notifyMutex_);
    {
      std::lock_guard lock(mutex_);
      if (phase_ != Phase::Pending || ending_) return;
      PF_ASSERT(dependenciesDone, "%@ started before its dependencies finished", className());
      phase_ = Phase::Executing;
      wasCancelled = cancelled_.load();
    }
    notify(StateChange::Executing);
    didBecomeExecuting();
  }
  if (wasCancelled) cancelledBeforeStart();
  else main();
  if (!isAsynchronous()) finish();
}

void PFOperation::cancel() {
  // The exchange lets the first caller through and no other. The phase is left alone: a cancelled
  // operation still has to be started or finished to end, and a main already running has to look
  // at isCancelled.
  if (cancelled_.exchange(true)) return;
  notify(StateChange::Cancelled);
  didCancel();
}

void PFOperation::finish() {
  {
    std::lock_guard lock(mutex_);
    if (phase_ == Phase::Finished || ending_) return;
    // Claims the ending, so a second finish returns at once and a late start does nothing, while
    // willFinish runs unlocked with isFinished still false.
    ending_ = true;
  }
  willFinish();
  std::function<void()> completion;
  {
    std::lock_guard notifyLock(notifyMutex_);
    {
      std::lock_guard lock(mutex_);
      phase_ = Phase::Finished;
      // Taken after willFinish, so a block set there still runs; moving it out also drops the
      // operation's hold on whatever the block captures.
      completion = std::move(completionBlock_);
      completionBlock_ = nullptr;
    }
    notify(StateChange::Finished);
  }
  if (completion) PFRunLoop::main().performBlock(std::move(completion));
}

void PFOperation::notify(StateChange change) {
  std::lock_guard notifyLock(notifyMutex_);
  pendingChanges_.push_back(change);
  // A change made by an observer is told after the current one has reached
  // every observer, so that all of them hear the changes in the same order.
  if (delivering_) return;
  // Other threads wait at the mutex, so the flag is met by this thread's own nested calls. If an
  // observer of Executing calls cancel, Cancelled is queued, and this loop sends it once the
  // remaining observers have heard Executing.
  delivering_ = true;
  while (!pendingChanges_.empty()) {
    const StateChange next = pendingChanges_.front();
    pendingChanges_.erase(pendingChanges_.begin());
    // A snapshot, so that observers may come and go meanwhile; most
    // operations have a few (their queue, the task framework), which fit
    // without an allocation.
    std::array<std::shared_ptr<Observer>, 4> few;
    std::vector<std::shared_ptr<Observer>> many;
    std::size_t count;
    {
      std::lock_guard lock(mutex_);
      count = observers_.size();
      if (count <= few.size())
        std::copy(observers_.begin(), observers_.end(), few.begin());
      else
        many = observers_;
    }
    const std::shared_ptr<Observer>* observers = count <= few.size() ? few.data() : many.data();
    for (std::size_t i = 0; i < count; ++i)
      if (observers[i]->active.load()) observers[i]->callback(*this, next);
  }
  delivering_ = false;
}

PFCancelableRef PFOperation::addStateObserver(StateObserver callback) {
  PF_PARAMETER_ASSERT(callback);
  auto observer = std::make_shared<Observer>(std::move(callback));
  {
    std::lock_guard lock(mutex_);
    observers_.push_back(observer);
  }
  std::weak_ptr<PFObject> weakSelf = weak_from_this();
  std::weak_ptr<Observer> weakObserver = observer;
  return PFMakeCancelable([weakSelf, weakObserver] {
    auto observer = weakObserver.lock();
    if (!observer) return;
    observer->active = false;
    if (auto self = std::static_pointer_cast<PFOperation>(weakSelf.lock())) {
      std::lock_guard lock(self->mutex_);
      std::erase(self->observers_, observer);
    }
  });
}

void PFOperation::addDependency(const std::shared_ptr<PFOperation>& operation) {
  PF_PARAMETER_ASSERT(operation);
  PF_ASSERT(operation.get() != this, "%@ cannot depend on itself", className());
  auto weakSelf = weakAs<PFOperation>();
  PF_ASSERT(!weakSelf.expired(), "%@ must be held by std::shared_ptr to take dependencies", className());
  // Observed before it is recorded, so that an end racing with this call is
  // still heard (dependencyChanged only re-checks readiness).
  auto token = operation->addStateObserver([weakSelf](PFOperation&, StateChange change) {
    if (change != StateChange::Finished) return;
    if (auto self = weakSelf.lock()) self->dependencyChanged();
  });
  // Declared after the token, so on a duplicate this lock is released first and dropping the token
  // then locks the other operation alone.
  std::lock_guard lock(mutex_);
  for (const auto& d : dependencies_)
    if (d.operation == operation) return;  // the new token goes, the old one stays
  dependencies_.push_back({operation, std::move(token)});
}

void PFOperation::removeDependency(const std::shared_ptr<PFOperation>& operation) {
  PFCancelableRef token;
  {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(dependencies_.begin(), dependencies_.end(),
                           [&](const Dependency& d) { return d.operation == operation; });
    if (it == dependencies_.end()) return;
    token = std::move(it->token);
    dependencies_.erase(it);
  }
  token.reset();  // stops observing, outside our lock
  dependencyChanged();
}

void PFOperation::dependencyChanged() {
  // Ready can be told more than once: removing a finished dependency from an operation that was
  // already ready announces it again.
  if (isReady()) notify(StateChange::Ready);
}

std::vector<std::shared_ptr<PFOperation>> PFOperation::dependencies() const {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<PFOperation>> result;
  result.reserve(dependencies_.size());
  for (const auto& d : dependencies_) result.push_back(d.operation);
  return result;
}

std::function<void()> PFOperation::completionBlock() const {
  std::lock_guard lock(mutex_);
  return completionBlock_;
}

void PFOperation::setCompletionBlock(std::function<void()> block) {
  std::lock_guard lock(mutex_);
  // finish has taken the block by then, so a later one is dropped rather than run.
  if (phase_ == Phase::Finished) return;
  completionBlock_ = std::move(block);
}

std::string PFOperation::name() const {
  std::lock_guard lock(mutex_);
  return name_;
}

void PFOperation::setName(std::string name) {
  std::lock_guard lock(mutex_);
  name_ = std::move(name);
}

PFOperation::QualityOfService PFOperation::qualityOfService() const {
  std::lock_guard lock(mutex_);
  return qos_;
}

void PFOperation::setQualityOfService(QualityOfService qos) {
  std::lock_guard lock(mutex_);
  qos_ = qos;
}

std::string PFOperation::description() const {
  std::string state;
  std::string name;
  {
    std::lock_guard lock(mutex_);
    state = phase_ == Phase::Pending ? "pending" : phase_ == Phase::Executing ? "executing" : "finished";
    name = name_;
  }
  // The flag is atomic and needs no lock; it is added to the phase, as in "executing, cancelled",
  // because cancelling does not end an operation.
  if (isCancelled()) state += ", cancelled";
  return PFFormat("<%@ %p%@%@ (%@)>", className(), static_cast<const void*>(this), name.empty() ? "" : " ",
                  name, state);
}

void PFBlockOperation::main() {
  if (block_) block_();
  // Lets the captures go as soon as the work is done, even if the operation itself is kept.
  block_ = nullptr;
}
