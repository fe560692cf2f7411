/*
 * Queues a block on the main run loop; a null block trips the assertion.
 */
#include "platform/kestrix/KXTRunLoopAdditions.h"

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFRunLoop.h"

void kxt_performBlockOnMainRunLoop(std::function<void()> block) {
  PF_PARAMETER_ASSERT(block != nullptr);
  PFRunLoop::main().performBlock(std::move(block));
}
