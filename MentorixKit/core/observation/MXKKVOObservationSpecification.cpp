/*
 * Implements a value object that both describes a key-value observation and can start it. Equality
 * and hash cover the same three parts, so two separately built specifications can stand for the
 * same request. Registration reads the stored parts without changing them, so each call makes a
 * fresh set of tokens that belongs to the caller.
 */
#include "MentorixKit/core/observation/MXKKVOObservationSpecification.h"

#include <typeinfo>

MXKKVOObservationSpecification::MXKKVOObservationSpecification(std::shared_ptr<PFObject> observedObject,
                                                               std::set<std::string> keyPaths,
                                                               PFKeyValueObservingOptions options)
    : observedObject_(std::move(observedObject)), keyPaths_(std::move(keyPaths)), options_(options) {}

bool MXKKVOObservationSpecification::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  // Exact type match, so a subclass instance never equals a base one; it also makes the
  // static_cast below valid.
  if (typeid(*this) != typeid(other)) return false;
  const auto& o = static_cast<const MXKKVOObservationSpecification&>(other);
  return PFObjectsEqual(observedObject_.get(), o.observedObject_.get()) && keyPaths_ == o.keyPaths_ &&
         options_ == o.options_;
}

// Has to agree with isEqual: equal parts give equal hashes, provided the observed object's own
// hash agrees with its isEqual. No object, no key paths and options 0 give 0.
std::size_t MXKKVOObservationSpecification::hash() const {
  std::size_t keys = 0;
  for (const auto& k : keyPaths_) keys ^= std::hash<std::string>()(k);
  return (observedObject_ ? observedObject_->hash() : 0) ^ keys ^ static_cast<std::size_t>(options_);
}

std::vector<PFCancelableRef> MXKKVOObservationSpecification::registerObserver(
    const PFObservable::Observer& observer) const {
  std::vector<PFCancelableRef> tokens;
  // The cast yields null both for a missing object and for one that isn't a PFObservable, so one
  // test covers both and the caller gets an empty vector.
  auto* observable = dynamic_cast<PFObservable*>(observedObject_.get());
  if (!observable) return tokens;
  for (const auto& key : keyPaths_) tokens.push_back(observable->addObserver(key, options_, observer));
  return tokens;
}
