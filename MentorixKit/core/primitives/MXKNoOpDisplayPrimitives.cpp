/*
 * Makes a fresh cancelable on each call, so subscribers do not share one.
 */
#include "MentorixKit/core/primitives/MXKNoOpDisplayPrimitives.h"

#include "MentorixKit/core/observation/MXKBlockCancelable.h"

std::shared_ptr<MXKCancelable> MXKNoOpDisplayPrimitives::inert() { return std::make_shared<MXKBlockCancelable>(nullptr); }
