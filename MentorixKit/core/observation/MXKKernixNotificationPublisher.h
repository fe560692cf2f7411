/*
 * Stateless front for MXKKernixNotificationSubscription: both functions move their arguments
 * straight into its factories. The result isn't registered yet, so the caller must call resume()
 * on it and keep the pointer, because releasing the last reference cancels the subscription.
 */
#pragma once
// Hands out system-wide notify subscriptions.

#include "MentorixKit/core/observation/MXKKernixNotificationSubscription.h"

class MXKKernixNotificationPublisher {
 public:
  static std::shared_ptr<MXKKernixNotificationSubscription> subscriptionForNotificationNameWithHandler(
      std::string name, std::function<void()> handler) {
    return MXKKernixNotificationSubscription::subscriptionForNotificationNameWithHandler(std::move(name),
                                                                                         std::move(handler));
  }
  // The handler receives the state read at delivery time, or 0 when that read fails.
  static std::shared_ptr<MXKKernixNotificationSubscription> subscriptionForNotificationNameWithStateHandler(
      std::string name, MXKKernixNotificationSubscription::StateHandler handler) {
    return MXKKernixNotificationSubscription::subscriptionForNotificationNameWithStateHandler(std::move(name),
                                                                                              std::move(handler));
  }
};
