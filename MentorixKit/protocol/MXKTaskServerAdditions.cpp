/*
 * Sends one named notification to a task server's client sessions, leaving out those with a
 * suppression count above 0. The count is read just before each post, so a change made during an
 * earlier post already holds for the sessions after it.
 */
#include "MentorixKit/protocol/MXKTaskServerAdditions.h"

#include "MentorixKit/protocol/MXKTaskSessionAdditions.h"
#include "platform/foundation/PFAssert.h"
#include "platform/kestrix/KXTTaskServer.h"

void mxk_postNotificationRespectingSuppressionPreferenceWithNameUserInfo(const std::shared_ptr<KXTTaskServer>& server,
                                                                          const std::string& name,
                                                                          const PFValue::Dictionary& userInfo) {
  PF_ASSERT_MAIN_THREAD();
  if (!server) return;
  // A copy: posting must not be disturbed by a session that ends meanwhile.
  auto sessions = server->clientSessions();
  for (const auto& session : sessions)
    if (!mxk_isSuppressingNotifications(session)) session->postNotificationWithName(name, userInfo);
}
