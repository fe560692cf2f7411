#pragma once
// The user-notification primitives over the process's notification centre.

#include "MentorixKit/core/primitives/MXKUserNotificationPrimitives.h"
#include "platform/foundation/PFObject.h"

class MXKConcreteUserNotificationPrimitives : public PFObject, public MXKUserNotificationPrimitives {
 public:
  void removeAllDeliveredNotifications() override;
  void removeAllPendingNotifications() override;
  // Delivers at once under a fresh identifier with the default sound; a
  // failure is logged, never reported to the caller.
  void postUserNotificationWithTitleBodyCategoryUserInfo(const std::string& title, const std::string& body,
                                                         const std::string& category,
                                                         const PFValue& userInfo) override;
};
