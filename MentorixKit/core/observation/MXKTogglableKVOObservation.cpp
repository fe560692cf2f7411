/*
 * Keeps two specifications: requested_, what the caller wants, and effective_, what the current
 * registrations were made from, null while there are none in force. Every change of request or of
 * the resumed flag ends in update(), which either brings the registrations in line with the
 * request or removes them.
 */
#include "MentorixKit/core/observation/MXKTogglableKVOObservation.h"

MXKTogglableKVOObservation::MXKTogglableKVOObservation()
    : requested_(std::make_shared<MXKKVOObservationSpecification>()),
      self_(std::make_shared<MXKTogglableKVOObservation*>(this)) {}

MXKTogglableKVOObservation::~MXKTogglableKVOObservation() { stopObserving(); }

void MXKTogglableKVOObservation::setObservedObjectKeyPathsOptions(std::shared_ptr<PFObject> object,
                                                                  std::set<std::string> keyPaths,
                                                                  PFKeyValueObservingOptions options) {
  auto requested = std::make_shared<MXKKVOObservationSpecification>(std::move(object), std::move(keyPaths), options);
  if (requested->isEqual(*requested_)) return;
  requested_ = std::move(requested);
  // While suspended this registers nothing; the new request is picked up by the next resume().
  update();
}

void MXKTogglableKVOObservation::resume() {
  if (resumed_) return;
  resumed_ = true;
  update();
}

void MXKTogglableKVOObservation::suspend() {
  if (!resumed_) return;
  resumed_ = false;
  update();
}

void MXKTogglableKVOObservation::update() {
  if (resumed_) startObserving();
  else stopObserving();
}

void MXKTogglableKVOObservation::startObserving() {
  if (effective_ && requested_->isEqual(*effective_)) return;
  // The old registrations go before the new ones are made.
  for (auto& token : registrations_) token->cancel();
  registrations_.clear();
  std::weak_ptr<MXKTogglableKVOObservation*> weak = self_;
  registrations_ = requested_->registerObserver([weak](const PFKeyValueChange&) {
    auto self = weak.lock();
    if (!self) return;
    if (auto d = (*self)->delegate()) d->observationDidFire(**self);
  });
  // Set even when no token came back, for example for an object that isn't observable, so the same
  // request isn't tried again until a suspend() and resume().
  effective_ = requested_;
}

void MXKTogglableKVOObservation::stopObserving() {
  for (auto& token : registrations_) token->cancel();
  registrations_.clear();
  // Without this reset, resume, suspend, resume with an unchanged request would find it equal to
  // effective_ and return with no registrations.
  effective_ = nullptr;
}
