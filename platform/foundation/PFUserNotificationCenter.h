#pragma once
// User notifications of this process. There is no desktop notification
// service here: the centre keeps requests in memory, delivers a request
// without a trigger at once (with a log line) and lets the process list and
// remove what it delivered. Thread-safe.
//
// Like a platform's centre, it answers the question for the delivered
// notifications on a thread of its own: callers bring the answer to the
// thread whose state it touches.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/PFError.h"
#include "platform/foundation/PFValue.h"

struct PFUserNotificationContent {
  std::string title;
  std::string body;
  std::string sound;  // "default" for the platform's default sound
  std::string categoryIdentifier;
  PFValue userInfo;
  // The application's badge while the notification shows; none leaves it.
  std::optional<std::int64_t> badge;
};

struct PFUserNotificationRequest {
  std::string identifier;
  PFUserNotificationContent content;
};

class PFUserNotificationCenter {
 public:
  static PFUserNotificationCenter& current();

  // Delivers the request now. An empty identifier fails with EINVAL. A
  // request with the identifier of a delivered one replaces it. The
  // completion (which may be empty) runs before this returns, with the error
  // or nothing.
  void addNotificationRequest(const PFUserNotificationRequest& request,
                              const std::function<void(PFErrorRef)>& completion);

  std::vector<PFUserNotificationRequest> deliveredNotifications() const;
  // The delivered notifications, handed to `completion` on a worker thread,
  // never inline.
  void getDeliveredNotifications(std::function<void(std::vector<PFUserNotificationRequest>)> completion) const;
  void removeDeliveredNotificationsWithIdentifiers(const std::vector<std::string>& identifiers);
  // Requests waiting for a trigger; never any, since every request is delivered at once.
  std::vector<PFUserNotificationRequest> pendingNotificationRequests() const;
  void removeAllDeliveredNotifications();
  void removeAllPendingNotificationRequests();

 private:
  PFUserNotificationCenter() = default;
  mutable std::mutex mutex_;
  std::vector<PFUserNotificationRequest> delivered_;
  std::vector<PFUserNotificationRequest> pending_;
};
