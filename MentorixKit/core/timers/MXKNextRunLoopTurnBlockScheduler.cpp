/*
 * Queues at most one main run-loop turn at a time and decides on that turn whether the block still
 * runs.
 */
#include "MentorixKit/core/timers/MXKNextRunLoopTurnBlockScheduler.h"

#include "platform/foundation/PFRunLoop.h"

MXKNextRunLoopTurnBlockScheduler::MXKNextRunLoopTurnBlockScheduler(std::function<void()> block)
    : block_(std::move(block)) {}

void MXKNextRunLoopTurnBlockScheduler::scheduleInvocation() {
  canceled_ = false;
  if (scheduled_) return;
  scheduled_ = true;
  auto self = sharedAs<MXKNextRunLoopTurnBlockScheduler>();
  PFRunLoop::main().performBlock([self] {
    // Cleared before the block, so the block can queue another turn.
    self->scheduled_ = false;
    if (!self->canceled_ && self->block_) self->block_();
  });
}
