#pragma once
// One posting of the notification centre: a name, the object that posted it
// (or none) and a user-info dictionary.

#include <memory>
#include <string>

#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFValue.h"

struct PFNotification {
  std::string name;
  // The sender. Observers filter on its identity; holding it here keeps it
  // alive while a queued delivery waits.
  std::shared_ptr<PFObject> object;
  PFValue::Dictionary userInfo;
};
