#pragma once
// What the lifecycle and maintenance operations share: the set-active
// request through the registry's daemon proxy, and their event targets,
// which hold the operation that registers them weakly.

#include <memory>

#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/kestrix/KXTOperation.h"

class KXTRemoteTaskOperation;

// The request for the course, or without one (which ends the daemon's
// active class); not started. A proxy that gives no operation stops the
// process.
std::shared_ptr<KXTRemoteTaskOperation> lvm_setActiveControlGroupOperation(const FWFControlGroupIdentifierRef& course);

// `owner`'s `target` hears `events` of `operation` while `owner` lives.
template <class Owner>
void lvm_addOperationTarget(KXTOperation& operation, Owner& owner,
                            void (Owner::*target)(const std::shared_ptr<KXTOperation>&), unsigned events) {
  auto weakOwner = owner.template weakAs<Owner>();
  operation.addTargetSelectorForOperationEvents(
      owner.shared_from_this(),
      [weakOwner, target](const std::shared_ptr<KXTOperation>& event) {
        if (auto self = weakOwner.lock()) ((*self).*target)(event);
      },
      events);
}
