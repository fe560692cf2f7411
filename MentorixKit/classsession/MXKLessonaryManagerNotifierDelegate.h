#pragma once
// Turns the class session's changes into notifications: each is posted in
// the daemon process (name only) and to every client session of the task
// server that is not suppressing notifications. Main thread.
//
// Pair and device changes are coalesced: the first change of a burst arms a
// one-shot timer of `minimumNotificationInterval` seconds, and its flush
// posts at most one notification per kind with what is left of the burst (a
// pair added and removed again within it is not listed at all; for a device
// the last report wins). Shared items and requests to leave a class raise
// user notifications with the badge while no teacher app is active.

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "MentorixKit/classsession/MXKLessonaryManagerDelegate.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFValue.h"

class KXTOperation;
class KXTTaskServer;
class LSKRequestPerformingProtocol;

// Names and user-info keys of the class-session notifications. The values
// do not follow one pattern; the apps match them as they are.
inline constexpr const char* MXKActiveCourseIdentifierDidChangeNotificationName =
    "MXKActiveCourseIdentifierDidChangeNotification";
inline constexpr const char* MXKActiveCourseIdentifierStringUserInfoKey = "MXKActiveCourseIdentifierStringUserInfoKey";
inline constexpr const char* MXKStudentPermissionsDidChangeNotificationName =
    "MXKStudentPermissionsDidChangeNotificationName";
inline constexpr const char* MXKStudentPermissionsStudentDevicePairIdentifierUserInfoKey =
    "MXKStudentPermissionsStudentDevicePairIdentifierUserInfoKey";
inline constexpr const char* MXKCoursesDidChangeNotificationName = "MXKCoursesDidChangeNotificationName";
inline constexpr const char* MXKGroupsDidChangeNotificationName = "MXKGroupsDidChangeNotificationName";
inline constexpr const char* MXKStudentsDidChangeNotificationName = "MXKStudentsDidChangeNotificationName";
inline constexpr const char* MXKCourseAuxiliaryInfoDidChangeNotificationName =
    "MXKCourseAuxiliaryInfoDidChangeNotificationName";
inline constexpr const char* MXKActiveStudentDevicePairsDidChangeNotificationName =
    "MXKActiveStudentDevicePairsDidChangeNotification";
inline constexpr const char* MXKNearbyStudentDevicePairsDidChangeNotificationName =
    "MXKNearbyStudentDevicePairsDidChangeNotification";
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
inline constexpr const char* MXKBeamcastClassInfoForInvitationSessionNotificationName =
    "MXKBeamcastClassInfoForInvitationSessionNotification";
inline constexpr const char* MXKBeamcastClassInfoForInvitationSessionRouteUIDKey =
    "MXKBeamcastClassInfoForInvitationSessionRouteUID";
inline constexpr const char* MXKExternalDisplayClassInfoForInvitationSessionNotificationName =
    "MXKExternalDisplayClassInfoForInvitationSessionNotification";
inline constexpr const char* MXKExternalDisplayClassInfoForInvitationSessionScreenIdentifierKey =
    "MXKExternalDisplayClassInfoForInvitationSessionScreenIdentifier";

// The user notifications' vocabulary, shared with the app.
inline constexpr const char* MXKUserNotificationStudentDidShareLinkCategoryIdentifier =
    "MXKUserNotificationStudentDidShareLinkCategoryIdentifier";
inline constexpr const char* MXKUserNotificationStudentUnenrollRequestCategoryIdentifier =
    "MXKUserNotificationStudentUnenrollRequestCategoryIdentifier";
inline constexpr const char* MXKUserNotificationStudentIdentifierKey = "MXKUserNotificationStudentIdentifierKey";
// The unenrolment notification's identifier is "<student identifier>_<suffix>".
inline constexpr const char* MXKUserNotificationActionUnenrollRequestIdentifierSuffix =
    "MXKUserNotificationActionUnenrollRequestIdentifier";
inline constexpr const char* MXKUserNotificationStudentUnenrollRequestKeepActionIdentifier =
    "MXKUserNotificationStudentUnenrollRequestKeepActionIdentifier";
inline constexpr const char* MXKUserNotificationStudentUnenrollRequestRemoveActionIdentifier =
    "MXKUserNotificationStudentUnenrollRequestRemoveActionIdentifier";

// The identifier of a student's unenrolment user notification.
std::string MXKUnenrollRequestUserNotificationIdentifierForStudentIdentifier(const std::string& studentIdentifier);

class MXKLessonaryManagerNotifierDelegate : public PFObject, public MXKLessonaryManagerDelegate {
 public:
  // What carries the badge request to this computer's student daemon.
  using StudentDaemonConnector = std::function<std::shared_ptr<LSKRequestPerformingProtocol>()>;

  // The badge goes to a new student-daemon proxy unless `connector` is given (tests).
  explicit MXKLessonaryManagerNotifierDelegate(std::shared_ptr<KXTTaskServer> taskServer,
                                               StudentDaemonConnector connector = {});
  ~MXKLessonaryManagerNotifierDelegate() override;

  // Seconds over which member and device changes are coalesced; 0 flushes
  // at the next turn of the main loop.
  double minimumNotificationInterval() const { return minimumNotificationInterval_; }
  void setMinimumNotificationInterval(double seconds) { minimumNotificationInterval_ = seconds; }

  // On the daemon's default centre (name only), then to every session that
  // is not suppressing notifications.
  void postNotificationWithNameUserInfo(const std::string& name, const PFValue::Dictionary& userInfo = {});

  // The hub's shared items received in the background and the students
  // asking to leave.
  static std::int64_t totalBadgeCountWithLessonaryManager(const MXKLessonaryManager& manager);
  // Sends the badge to the student daemon; a failure is logged.
  void setLessonaryBadgeCount(std::int64_t count);

  // Whether a flush is pending.
  bool hasPendingChangeNotification() const { return memberUpdateNotificationTimer_ != nullptr; }

  void lessonaryManagerActiveCourseIdentifierDidChange(MXKLessonaryManager& manager) override;
  void lessonaryManagerPermissionsDidChangeForStudentWithIdentifier(
      MXKLessonaryManager& manager, const std::shared_ptr<MXKStudentDevicePairIdentifier>& pair) override;
  void lessonaryManagerDidAddActiveStudentDevicePair(MXKLessonaryManager& manager,
                                                     const std::shared_ptr<MXKStudentDevicePairIdentifier>& pair) override;
  void lessonaryManagerDidRemoveActiveStudentDevicePair(
      MXKLessonaryManager& manager, const std::shared_ptr<MXKStudentDevicePairIdentifier>& pair) override;
  void lessonaryManagerDidAddNearbyStudentDevicePair(MXKLessonaryManager& manager,
                                                     const std::shared_ptr<MXKStudentDevicePairIdentifier>& pair) override;
  void lessonaryManagerDidRemoveNearbyStudentDevicePair(
      MXKLessonaryManager& manager, const std::shared_ptr<MXKStudentDevicePairIdentifier>& pair) override;
  void lessonaryManagerDidUpdateDeviceWithIdentifier(MXKLessonaryManager& manager, const std::string& identifier) override;
  void lessonaryManagerDidRemoveDeviceWithIdentifier(MXKLessonaryManager& manager, const std::string& identifier) override;
  void lessonaryManagerDidUpdateCourses(MXKLessonaryManager& manager) override;
  void lessonaryManagerDidUpdateGroups(MXKLessonaryManager& manager) override;
  void lessonaryManagerDidUpdateStudents(MXKLessonaryManager& manager) override;
  void lessonaryManagerDidUpdateAuxiliaryInfo(MXKLessonaryManager& manager) override;
  void lessonaryManagerDidAddLinks(MXKLessonaryManager& manager, const PFValue& links) override;
  void lessonaryManagerDidDeleteLinks(MXKLessonaryManager& manager, const PFValue& links) override;
  void lessonaryManagerDidUpdateLinks(MXKLessonaryManager& manager, const PFValue& links) override;
  void lessonaryManagerDidUpdateStudentUnenrollRequestState(MXKLessonaryManager& manager,
                                                            const std::shared_ptr<MXKStudent>& student) override;
  void lessonaryManagerWantsToBeamcastClassInfoForInvitationSessionWithRouteUID(MXKLessonaryManager& manager,
                                                                                const std::string& routeUID) override;
  void lessonaryManagerWantsToExternalDisplayClassInfoForInvitationSessionToScreenWithIdentifier(
      MXKLessonaryManager& manager, const std::string& screenIdentifier) override;

 private:
  void recordPairChange(const std::shared_ptr<MXKStudentDevicePairIdentifier>& pair, std::set<std::string>& into,
                        std::set<std::string>& outOf);
  void recordDeviceChange(const std::string& identifier, std::set<std::string>& into, std::set<std::string>& outOf);
  void scheduleChangeNotificationTimerIfNeeded();
  void memberUpdateNotificationTimerFired();
  void postActiveClassMemberChangeNotificationIfNeeded();
  void postNearbyClassMemberChangeNotificationIfNeeded();
  void postDeviceChangeNotificationIfNeeded();
  void cancelMemberUpdateNotificationTimer();
  // Main thread, with the delivered notifications' identifiers.
  void unenrollRequestStateDidChange(const std::shared_ptr<MXKLessonaryManager>& manager,
                                     const std::shared_ptr<MXKStudent>& student, bool delivered);
  void setLessonaryBadgeCountOperationDidFinish(const std::shared_ptr<KXTOperation>& operation);

  std::shared_ptr<KXTTaskServer> taskServer_;
  StudentDaemonConnector studentDaemonConnector_;
  PFCancelableRef memberUpdateNotificationTimer_;
  std::set<std::string> addedActiveMemberIdentifierStrings_;
  std::set<std::string> removedActiveMemberIdentifierStrings_;
  std::set<std::string> addedNearbyMemberIdentifierStrings_;
  std::set<std::string> removedNearbyMemberIdentifierStrings_;
  std::set<std::string> updatedDeviceIdentifierStrings_;
  std::set<std::string> removedDeviceIdentifierStrings_;
  double minimumNotificationInterval_ = 0;
};
