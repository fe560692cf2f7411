/*
 * Hands each notification to the observers whose name and sender filters match. A post copies the
 * matching observers under the centre's lock and calls them after releasing it, directly or by
 * adding an operation to their queue, so a callback may post, register or cancel without deadlock.
 * Each observer guards its block with its own mutex; cancelling clears that block first and then
 * takes the observer off the list. The two locks are not held together.
 */
#include "platform/foundation/PFNotificationCenter.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFOperationQueue.h"

namespace {
struct Observer {
  Observer(std::string n, const std::shared_ptr<PFObject>& o, std::shared_ptr<PFOperationQueue> q,
           PFNotificationCenter::Block b)
      : name(std::move(n)), object(o), anyObject(!o), queue(std::move(q)),
        block(std::make_shared<PFNotificationCenter::Block>(std::move(b))) {}

  const std::string name;
  const std::weak_ptr<PFObject> object;
  // Recorded apart from object because an empty weak_ptr looks the same whether no sender was
  // asked for or the sender has died; without it an observer of a dead sender would begin to match
  // other senders' posts.
  const bool anyObject;
  const std::shared_ptr<PFOperationQueue> queue;

  bool matches(const PFNotification& n) const {
    if (!name.empty() && name != n.name) return false;
    if (anyObject) return true;
    // A sender that has gone can't be posting; a new object at its address
    // is another object.
    auto sender = object.lock();
    return sender && sender.get() == n.object.get();
  }

  // The block is held apart so that removal drops it (and what it captured)
  // at once, while a call already running keeps its own reference.
  void deliver(const PFNotification& n) {
    std::shared_ptr<PFNotificationCenter::Block> current;
    {
      std::lock_guard lock(mutex);
      current = block;
    }
    if (current) (*current)(n);
  }
  void remove() {
    // Declared before the lock so that it is destroyed after the unlock: freeing the block runs
    // the destructors of its captures, which may call back into this observer.
    std::shared_ptr<PFNotificationCenter::Block> old;
    std::lock_guard lock(mutex);
    old.swap(block);
  }

 private:
  std::mutex mutex;
  std::shared_ptr<PFNotificationCenter::Block> block;
};
}  // namespace

struct PFNotificationCenter::Impl {
  std::mutex mutex;
  std::vector<std::shared_ptr<Observer>> observers;  // registration order
};

PFNotificationCenter::PFNotificationCenter() : impl_(std::make_shared<Impl>()) {}
PFNotificationCenter::~PFNotificationCenter() = default;

PFNotificationCenter& PFNotificationCenter::defaultCenter() {
  // Allocated and not deleted, so posts made while other statics are being destroyed still find a
  // live centre.
  static auto* center = new PFNotificationCenter();
  return *center;
}

void PFNotificationCenter::postNotificationName(const std::string& name, std::shared_ptr<PFObject> object,
                                                PFValue::Dictionary userInfo) {
  postNotification(PFNotification{name, std::move(object), std::move(userInfo)});
}

void PFNotificationCenter::postNotification(const PFNotification& notification) {
  std::vector<std::shared_ptr<Observer>> matching;
  {
    std::lock_guard lock(impl_->mutex);
    for (const auto& observer : impl_->observers)
      if (observer->matches(notification)) matching.push_back(observer);
  }
  std::shared_ptr<const PFNotification> shared;  // one copy for every queued delivery
  for (auto& observer : matching) {
    if (!observer->queue) {
      observer->deliver(notification);
      continue;
    }
    if (!shared) shared = std::make_shared<const PFNotification>(notification);
    // The operation owns the observer, which can thus outlive its registration; deliver() then
    // finds no block and does nothing.
    observer->queue->addOperationWithBlock([observer, shared] { observer->deliver(*shared); });
  }
}

PFCancelableRef PFNotificationCenter::addObserverForName(const std::string& name,
                                                         const std::shared_ptr<PFObject>& object,
                                                         PFOperationQueue* queue, Block block) {
  PF_PARAMETER_ASSERT(block);
  std::shared_ptr<PFOperationQueue> heldQueue;
  if (queue) {
    heldQueue = queue->weakAs<PFOperationQueue>().lock();
    PF_ASSERT(heldQueue, "%@: the queue must be held by std::shared_ptr", __func__);
  }
  auto observer = std::make_shared<Observer>(name, object, std::move(heldQueue), std::move(block));
  {
    std::lock_guard lock(impl_->mutex);
    impl_->observers.push_back(observer);
  }
  // Weak references keep the token from extending the life of the centre or the observer; once the
  // observer is gone, cancelling returns at once.
  std::weak_ptr<Impl> weakImpl = impl_;
  std::weak_ptr<Observer> weakObserver = observer;
  return PFMakeCancelable([weakImpl, weakObserver] {
    auto observer = weakObserver.lock();
    if (!observer) return;
    observer->remove();
    if (auto impl = weakImpl.lock()) {
      std::lock_guard lock(impl->mutex);
      std::erase(impl->observers, observer);
    }
    // `observer` (possibly the last reference, with its queue) goes here,
    // outside the centre's lock.
  });
}
