#pragma once
// Broadcasting to a task server's sessions while leaving out those that
// asked not to hear from the daemon.

#include <memory>
#include <string>

#include "platform/foundation/PFValue.h"

class KXTTaskServer;

// Posts to every client session that is not suppressing notifications, in
// the order the server lists them. Main thread.
void mxk_postNotificationRespectingSuppressionPreferenceWithNameUserInfo(const std::shared_ptr<KXTTaskServer>& server,
                                                                          const std::string& name,
                                                                          const PFValue::Dictionary& userInfo);
