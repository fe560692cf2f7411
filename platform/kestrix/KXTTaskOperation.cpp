/*
 * Checks that a request is given and carries an operation's notifications to its session, which
 * sends them under the task's identifier. The session is held weakly, so a notification posted
 * once it is gone is dropped.
 */
#include "platform/kestrix/KXTTaskOperation.h"

#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTTaskSession.h"

bool KXTTaskOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
  if (request) return true;
  return PFSetError(error, KXTErrorWithCodeAndUserInfo(KXTErrorInvalidParameter, {{kKXTInvalidParameterErrorKey, "request"}}));
}

void KXTTaskOperation::postNotificationWithName(const std::string& name, const PFValue::Dictionary& userInfo) {
  // Copies all it needs, so it can run on the main thread after the caller has returned and the
  // operation is gone.
  auto send = [session = session_, task = taskUUID_, name, userInfo] {
    if (auto s = session.lock()) s->sendTaskNotification(task, name, userInfo);
  };
  if (PFIsMainThread())
    send();
  else
    PFRunLoop::main().performBlock(std::move(send));
}

void KXTTaskOperation::processNotificationWithName(const std::string& name, const PFValue::Dictionary&) {
  static const PFLogger log("com.lessonary.kestrix", "TaskOperation");
  log.debug("%{public}@ ignores notification %{public}@", description(), name);
}
