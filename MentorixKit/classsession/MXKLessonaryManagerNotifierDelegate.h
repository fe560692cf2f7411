#pragma once
// Turns the class session's changes into notifications: each is posted in
// the daemon process (name only) and to every client session of the task
// server that is not suppressing notifications. Main thread.

#include <memory>
#include <string>

#include "MentorixKit/classsession/MXKLessonaryManagerDelegate.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFValue.h"

class KXTTaskServer;

inline constexpr const char* MXKActiveCourseIdentifierDidChangeNotificationName =
    "MXKActiveCourseIdentifierDidChangeNotification";
inline constexpr const char* MXKActiveCourseIdentifierStringUserInfoKey = "MXKActiveCourseIdentifierStringUserInfoKey";
inline constexpr const char* MXKCoursesDidChangeNotificationName = "MXKCoursesDidChangeNotificationName";
inline constexpr const char* MXKGroupsDidChangeNotificationName = "MXKGroupsDidChangeNotificationName";
inline constexpr const char* MXKStudentsDidChangeNotificationName = "MXKStudentsDidChangeNotificationName";
inline constexpr const char* MXKCourseAuxiliaryInfoDidChangeNotificationName =
    "MXKCourseAuxiliaryInfoDidChangeNotificationName";
// Member, device and shared-link changes, as the apps receive them.
inline constexpr const char* MXKActiveStudentDevicePairsDidChangeNotificationName =
    "MXKActiveStudentDevicePairsDidChangeNotification";
inline constexpr const char* MXKAddedStudentDevicePairIdentifierStringsUserInfoKey =
    "MXKAddedStudentDevicePairIdentifierStrings";
inline constexpr const char* MXKRemovedStudentDevicePairIdentifierStringsUserInfoKey =
    "MXKRemovedStudentDevicePairIdentifierStrings";
inline constexpr const char* MXKConnectedDevicesDidChangeNotificationName = "MXKConnectedDevicesDidChangeNotificationName";
inline constexpr const char* MXKUpdatedDeviceIdentifiersUserInfoKey = "MXKUpdatedDeviceIdentifiersUserInfoKey";
inline constexpr const char* MXKRemovedDeviceIdentifiersUserInfoKey = "MXKRemovedDeviceIdentifiersUserInfoKey";
inline constexpr const char* MXKDidAddSharedLinksNotificationName = "MXKDidAddSharedLinksNotificationName";
inline constexpr const char* MXKDidUpdateSharedLinksNotificationName = "MXKDidUpdateSharedLinksNotificationName";
inline constexpr const char* MXKDidDeleteSharedLinksNotificationName = "MXKDidDeleteSharedLinksNotificationName";
inline constexpr const char* MXKSharedLinkIdentifiersUserInfoKey = "MXKSharedLinkIdentifiers";

class MXKLessonaryManagerNotifierDelegate : public PFObject, public MXKLessonaryManagerDelegate {
 public:
  explicit MXKLessonaryManagerNotifierDelegate(std::shared_ptr<KXTTaskServer> taskServer);

  // Seconds over which member and device changes are coalesced.
  double minimumNotificationInterval() const { return minimumNotificationInterval_; }
  void setMinimumNotificationInterval(double seconds) { minimumNotificationInterval_ = seconds; }

  void postNotificationWithNameUserInfo(const std::string& name, const PFValue::Dictionary& userInfo = {});

  void lessonaryManagerActiveCourseIdentifierDidChange(MXKLessonaryManager& manager) override;
  void lessonaryManagerDidUpdateCourses(MXKLessonaryManager& manager) override;
  void lessonaryManagerDidUpdateGroups(MXKLessonaryManager& manager) override;
  void lessonaryManagerDidUpdateStudents(MXKLessonaryManager& manager) override;
  void lessonaryManagerDidUpdateAuxiliaryInfo(MXKLessonaryManager& manager) override;

 private:
  std::shared_ptr<KXTTaskServer> taskServer_;
  double minimumNotificationInterval_ = 0;
};
