/*
 * Batches key-value changes of one object: each observer callback passes through
 * integrateChangeForKeyPath, which drops changes without a difference and puts the key path in
 * pending_. The first key path of a batch queues one drain on the main run loop, and drain hands
 * the whole set to the delegate.
 */
#include "MentorixKit/core/observation/MXKAffectingKeysKVOAccumulator.h"

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFObservable.h"
#include "platform/foundation/PFRunLoop.h"

MXKAffectingKeysKVOAccumulator::MXKAffectingKeysKVOAccumulator(
    std::shared_ptr<PFObject> object, std::string identifier, std::set<std::string> affectingKeyPaths,
    const std::shared_ptr<MXKAffectingKeysKVOAccumulatorDelegate>& delegate)
    : object_(std::move(object)),
      affectingKeyPaths_(std::move(affectingKeyPaths)),
      identifier_(std::move(identifier)),
      delegate_(delegate),
      self_(std::make_shared<MXKAffectingKeysKVOAccumulator*>(this)) {
  PF_ASSERT_MAIN_THREAD();
  auto* observable = dynamic_cast<PFObservable*>(object_.get());
  PF_PARAMETER_ASSERT(observable != nullptr);
  // Observer callbacks and queued blocks hold only a weak reference to self_, which dies with this
  // object, so a late one does nothing instead of using a dangling pointer.
  std::weak_ptr<MXKAffectingKeysKVOAccumulator*> weak = self_;
  for (const auto& key : affectingKeyPaths_) {
    registrations_.push_back(observable->addObserver(
        key, PFKeyValueObservingOptionNew | PFKeyValueObservingOptionOld, [weak, key](const PFKeyValueChange& change) {
          PF_ASSERT_MAIN_THREAD();
          if (auto self = weak.lock()) (*self)->integrateChangeForKeyPath(change, key);
        }));
  }
}

MXKAffectingKeysKVOAccumulator::~MXKAffectingKeysKVOAccumulator() {
  for (auto& token : registrations_) token->cancel();
}

bool MXKAffectingKeysKVOAccumulator::changeContainsDifference(const PFKeyValueChange& change) {
  // Without an old value there is nothing to compare, so the change counts; a missing new value
  // counts too.
  if (!change.oldValue) return true;
  return !change.newValue || *change.newValue != *change.oldValue;
}

void MXKAffectingKeysKVOAccumulator::integrateChangeForKeyPath(const PFKeyValueChange& change,
                                                               const std::string& keyPath) {
  PF_ASSERT_MAIN_THREAD();
  // A prior notification comes before the value changes, so it is no evidence of a difference.
  if (change.isPrior || !changeContainsDifference(change)) return;
  const bool madePending = !pending_;
  if (madePending) pending_.emplace();
  pending_->insert(keyPath);
  // A drain is already queued for this batch; the set also merges repeats, so a key changed three
  // times is reported once.
  if (!madePending) return;
  std::weak_ptr<MXKAffectingKeysKVOAccumulator*> weak = self_;
  PFRunLoop::main().performBlock([weak] {
    if (auto self = weak.lock()) (*self)->drain();
  });
}

void MXKAffectingKeysKVOAccumulator::drain() {
  if (!pending_) return;
  // Take the batch first: a change made while the delegate runs starts the
  // next batch (and its own drain) instead of being dropped with this one.
  std::set<std::string> batch = std::move(*pending_);
  pending_.reset();
  // The delegate is held weakly; if it is gone, the batch is discarded.
  if (auto d = delegate()) d->accumulatorDidDrainWithAffectedKeyPaths(*this, batch);
}
