/*
 * Passes each call to the process's current notification centre, which is looked up every time, so
 * the object holds no state of its own. Posting builds a request, hands it over and returns; the
 * outcome arrives in a callback.
 */
#include "MentorixKit/core/primitives/MXKConcreteUserNotificationPrimitives.h"

#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/foundation/PFUUID.h"
#include "platform/foundation/PFUserNotificationCenter.h"

void MXKConcreteUserNotificationPrimitives::removeAllDeliveredNotifications() {
  PFUserNotificationCenter::current().removeAllDeliveredNotifications();
}

void MXKConcreteUserNotificationPrimitives::removeAllPendingNotifications() {
  PFUserNotificationCenter::current().removeAllPendingNotificationRequests();
}

void MXKConcreteUserNotificationPrimitives::postUserNotificationWithTitleBodyCategoryUserInfo(
    const std::string& title, const std::string& body, const std::string& category, const PFValue& userInfo) {
  PFUserNotificationRequest request;
  // A new identifier for each post keeps two notifications with the same title and body as
  // separate requests.
  request.identifier = PFUUID::UUID().UUIDString();
  request.content.title = title;
  request.content.body = body;
  request.content.sound = "default";
  request.content.categoryIdentifier = category;
  request.content.userInfo = userInfo;
  // The callback captures nothing, so it does not depend on this object or the arguments still
  // being alive when it runs. A null error means success.
  PFUserNotificationCenter::current().addNotificationRequest(request, [](PFErrorRef error) {
    if (!error) return;
    mxk_lessonaryGeneral().error("Unable to post student notification with error: %{public}@",
                                 error->verboseDescription());
  });
}
