/*
 * Builds a cancelable around a null block, new per call.
 */
#include "MentorixKit/core/MXKNoOpDisplayPrimitives.h"

#include "MentorixKit/core/MXKBlockCancelable.h"

std::shared_ptr<MXKCancelable> MXKNoOpDisplayPrimitives::inert() { return std::make_shared<MXKBlockCancelable>(nullptr); }
