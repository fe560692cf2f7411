/*
 * Declares the service that posts the process's notifications and clears them, with separate calls
 * for those already delivered and those still pending, so a full clean-up needs both.
 */
#pragma once
// User-visible notifications of the process.

#include <string>

#include "platform/foundation/PFValue.h"

class MXKUserNotificationPrimitives {
 public:
  virtual ~MXKUserNotificationPrimitives() = default;
  virtual void removeAllDeliveredNotifications() = 0;
  virtual void removeAllPendingNotifications() = 0;
  // `userInfo` is a PFValue, so it can also be null.
  virtual void postUserNotificationWithTitleBodyCategoryUserInfo(const std::string& title, const std::string& body,
                                                                 const std::string& category,
                                                                 const PFValue& userInfo) = 0;
};
