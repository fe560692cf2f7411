#pragma once
// The steps of the catalog's operations, which all do their work on the
// main thread: a step posted to the main loop, a step run when another
// operation ends, and the error of a cancelled operation. Each holds its
// operation weakly, so an operation that is gone runs no more steps.

#include <memory>

#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTOperation.h"

inline PFErrorRef lvm_catalogCancelledError() { return KXTErrorWithCodeAndUserInfo(KXTErrorCancelled); }

template <class Owner>
void lvm_postStepToMain(Owner& owner, void (Owner::*step)()) {
  auto weak = owner.template weakAs<Owner>();
  PFDispatchMain([weak, step] {
    if (auto self = weak.lock()) ((*self).*step)();
  });
}

template <class Owner>
void lvm_whenOperationFinished(KXTOperation& operation, Owner& owner,
                               void (Owner::*step)(const std::shared_ptr<KXTOperation>&)) {
  auto weak = owner.template weakAs<Owner>();
  operation.addTargetSelectorForOperationEvents(
      owner.template sharedAs<Owner>(),
      [weak, step](const std::shared_ptr<KXTOperation>& finished) {
        if (auto self = weak.lock()) ((*self).*step)(finished);
      },
      KXTOperationEventFinished);
}
