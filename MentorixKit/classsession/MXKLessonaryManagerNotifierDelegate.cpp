#include "MentorixKit/classsession/MXKLessonaryManagerNotifierDelegate.h"

#include "MentorixKit/classsession/MXKLessonaryManager.h"
#include "MentorixKit/protocol/MXKTaskServerAdditions.h"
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

void MXKLessonaryManagerNotifierDelegate::lessonaryManagerActiveCourseIdentifierDidChange(MXKLessonaryManager& manager) {
  PFValue::Dictionary userInfo;
  if (const auto& active = manager.activeCourseIdentifier(); active && !active->stringValue().empty())
    userInfo.emplace(MXKActiveCourseIdentifierStringUserInfoKey, PFValue(active->stringValue()));
  postNotificationWithNameUserInfo(MXKActiveCourseIdentifierDidChangeNotificationName, userInfo);
}

void MXKLessonaryManagerNotifierDelegate::lessonaryManagerDidUpdateCourses(MXKLessonaryManager&) {
  postNotificationWithNameUserInfo(MXKCoursesDidChangeNotificationName);
}

void MXKLessonaryManagerNotifierDelegate::lessonaryManagerDidUpdateGroups(MXKLessonaryManager&) {
  postNotificationWithNameUserInfo(MXKGroupsDidChangeNotificationName);
}

void MXKLessonaryManagerNotifierDelegate::lessonaryManagerDidUpdateStudents(MXKLessonaryManager&) {
  postNotificationWithNameUserInfo(MXKStudentsDidChangeNotificationName);
}

void MXKLessonaryManagerNotifierDelegate::lessonaryManagerDidUpdateAuxiliaryInfo(MXKLessonaryManager&) {
  postNotificationWithNameUserInfo(MXKCourseAuxiliaryInfoDidChangeNotificationName);
}
