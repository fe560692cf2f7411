#include "MentorixKit/classsession/MXKLessonaryManagerNotifierDelegate.h"

#include "MentorixKit/daemon/MXKTaskServerAdditions.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFNotificationCenter.h"

MXKLessonaryManagerNotifierDelegate::MXKLessonaryManagerNotifierDelegate(std::shared_ptr<KXTTaskServer> taskServer)
    : taskServer_(std::move(taskServer)) {}

void MXKLessonaryManagerNotifierDelegate::postNotificationWithNameUserInfo(const std::string& name,
                                                                            const PFValue::Dictionary& userInfo) {
  PF_ASSERT_MAIN_THREAD();
  PFNotificationCenter::defaultCenter().postNotificationName(name);
  mxk_postNotificationRespectingSuppressionPreferenceWithNameUserInfo(taskServer_, name, userInfo);
}
