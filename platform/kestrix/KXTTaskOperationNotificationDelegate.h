#pragma once
// Told, on the main thread, of each task notification the far side posts for
// a remote task whose request handles notifications.

#include <memory>
#include <string>

#include "platform/foundation/PFValue.h"

class KXTRemoteTaskOperation;

class KXTTaskOperationNotificationDelegate {
 public:
  virtual ~KXTTaskOperationNotificationDelegate() = default;
  virtual void taskOperationDidPostNotificationWithNameUserInfo(const std::shared_ptr<KXTRemoteTaskOperation>& operation,
                                                                const std::string& name,
                                                                const PFValue::Dictionary& userInfo) = 0;
};
