#pragma once
// User notifications of this process. There is no desktop notification
// service here: the centre keeps requests in memory, delivers a request
// without a trigger at once (with a log line) and lets the process list and
// remove what it delivered. Thread-safe.

#include <functional>
#include <mutex>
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
