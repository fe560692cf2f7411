#pragma once
// Publishes one key of a key-value observable object: the current value when
// a subscriber arrives, then every new value, on the thread that changed it.
// Each subscription observes on its own and stops observing when cancelled.
// The object is held weakly: once it is gone nothing more is sent.

#include <memory>
#include <string>

#include "platform/foundation/PFObservable.h"
#include "platform/publish/CurrentValueSubject.h"
#include "platform/publish/Deferred.h"
#include "platform/publish/Empty.h"

namespace pub {

inline AnyPublisher<PFValue, Never> keyValuePublisher(const std::shared_ptr<PFObservable>& object, std::string key) {
  std::weak_ptr<PFObservable> weak = object;
  return Deferred<PFValue, Never>([weak, key]() -> AnyPublisher<PFValue, Never> {
    auto observed = weak.lock();
    if (!observed) return Empty<PFValue, Never>();
    CurrentValueSubject<PFValue, Never> subject(observed->valueForKey(key));
    auto token = std::make_shared<PFCancelableRef>(
        observed->addObserver(key, PFKeyValueObservingOptionNew, [subject](const PFKeyValueChange& change) {
          if (change.kind == PFKeyValueChangeKind::Setting && change.newValue) subject.send(*change.newValue);
        }));
    EventHooks<PFValue, Never> hooks;
    // The hooks own the observation: cancelling the subscription releases it.
    hooks.receiveCancel = [token] {
      if (*token) (*token)->cancel();
    };
    return subject.handleEvents(std::move(hooks));
  });
}

}  // namespace pub
