/*
 * Returns a cancelable with an empty action; the reason is ignored.
 */
#include "platform/lessonarykit/LSKKestrixNetworkPowerPrimitives.h"

LSKCancelableRef LSKKestrixNetworkPowerPrimitives::takeNetworkPowerAssertionWithReason(const std::string&) {
  return PFMakeExplicitCancelable([] {});
}
