/*
 * Satisfies the power interface with a handle whose cancellation runs an empty block.
 */
#include "platform/lessonarykit/transport/LSKKestrixNetworkPowerPrimitives.h"

LSKCancelableRef LSKKestrixNetworkPowerPrimitives::takeNetworkPowerAssertionWithReason(const std::string&) {
  return PFMakeExplicitCancelable([] {});
}
