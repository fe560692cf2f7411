#pragma once
// Small pieces the progress-context operations share.

#include <functional>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFError.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTRunLoopAdditions.h"

// The task framework's cancelled error (404).
inline PFErrorRef mxk_gradekitCancelledError() { return KXTErrorWithCodeAndUserInfo(KXTErrorCancelled); }

// Runs `block` now on the main thread, else on a later turn of the main loop.
inline void mxk_onMainThread(std::function<void()> block) {
  if (PFIsMainThread()) return block();
  kxt_performBlockOnMainRunLoop(std::move(block));
}
