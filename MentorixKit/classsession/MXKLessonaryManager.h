#pragma once
// The daemon's class session hub. Main thread.
//
// This is the part of the hub that the catalog handlers rely on: the active
// course, the students of a course, the student-device pairs of the active
// class and sending a device request to one pair. It relays the catalog
// controller's changes to its delegate, each kind at most once per turn of
// the main loop, so one request that changes a catalog several times posts
// one notification of each kind it touched.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/catalog/MXKActiveClassProviding.h"
#include "MentorixKit/classsession/MXKApplicationActivityAssertionTable.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFScreenBlanking.h"
#include "platform/foundation/PFUUID.h"

class KXTRemoteTaskOperation;
class MXKDeviceConnectionManager;
class MXKKernixNotificationSubscription;
class MXKLocalNetworkClassSessionAdvertiser;
class KXTTaskRequest;
class MXKLessonaryManagerDelegate;
class MXKLessonaryManagerState;
class MXKApplicationActivityAssertion;
class MXKNextRunLoopTurnBlockScheduler;
class MXKStudent;
class MXKStudentDevicePairIdentifier;

// How the hub learns that it is needed and ends the process when it is
// not (MXKLessonaryManagerActivity.cpp).
struct MXKLessonaryManagerActivityConfiguration {
  // Whether the process ends when no app needs it: the desktop daemon's
  // launch exit, keep-alive exits and time-out revocations.
  bool endsProcessWhenUnneeded = false;
  // Ends the process with the status; empty: at once (MXKEndProcessNow).
  std::function<void(int status)> endProcess;
  // The screen-blanked notify name; empty registers nothing (the screen
  // then counts as blanked).
  std::string screenBlankedNotifyName = PFScreenBlankedNotifyName;
};
// Posted on the default centre by the hub (the object) when the active
// student-device pairs of the class change.
inline constexpr const char* MXKActiveStudentDevicePairsDidChangeNotification =
    "MXKActiveStudentDevicePairsDidChangeNotification";

// Flushes the standard streams and ends the process with `status` at once.
void MXKEndProcessNow(int status);

class MXKLessonaryManager : public PFObject, public MXKActiveClassProviding, public MXKCourseCatalogControllerDelegate {
 public:
  using DeviceRequestPerformer = std::function<std::shared_ptr<KXTRemoteTaskOperation>(
      const std::shared_ptr<KXTTaskRequest>& request, const std::shared_ptr<MXKStudentDevicePairIdentifier>& pair)>;

  using ActivityConfiguration = MXKLessonaryManagerActivityConfiguration;
  // Seconds after launch at which the desktop daemon ends when no app took
  // an activity assertion.
  static constexpr double kLaunchExitTimeOut = 300.0;

  explicit MXKLessonaryManager(std::shared_ptr<MXKCourseCatalogController> catalogController,
                               ActivityConfiguration activityConfiguration = {});
  ~MXKLessonaryManager() override;

  const std::shared_ptr<MXKCourseCatalogController>& catalogController() const { return catalogController_; }

  std::shared_ptr<MXKLessonaryManagerDelegate> delegate() const { return delegate_; }
  void setDelegate(std::shared_ptr<MXKLessonaryManagerDelegate> delegate) { delegate_ = std::move(delegate); }

  std::shared_ptr<MXKLessonaryManagerState> currentState() const;

  // Holds the daemon alive for an app. An identifier already held or a
  // keep-alive time-out outside 0 to 3600 s is refused (LessonaryKit error
  // 2 naming "request.assertionIdentifier" or "request.keepAliveTimeOut")
  // and holds nothing.
  bool acquireApplicationActivityAssertion(MXKApplicationActivityAssertionRef assertion, PFErrorRef* error = nullptr);
  // Ends an app's assertion and arms its keep-alive exit. Releasing more
  // than was acquired changes nothing and answers LessonaryKit error 2
  // naming "assertionIdentifier".
  bool releaseApplicationActivityAssertionWithIdentifier(const PFUUID& identifier, PFErrorRef* error = nullptr);
  // Whether acquireApplicationActivityAssertion would take this assertion;
  // the error as it would give it otherwise.
  bool canAcquireApplicationActivityAssertion(const MXKApplicationActivityAssertion& assertion,
                                              PFErrorRef* error = nullptr) const;
  std::int64_t activityAssertionCount() const { return activityAssertionCount_; }
  const MXKApplicationActivityAssertionTable& activityAssertionTable() const { return assertionTable_; }
  // While at least one app assertion is held.
  bool adminApplicationIsActive() const { return activityAssertionCount_ > 0; }
  // Keeps the daemon from idling while the hub's own work runs; never arms
  // or prevents an exit. Releasing more than was acquired changes nothing
  // and answers an error.
  void acquireInternalActivityAssertion();
  bool releaseInternalActivityAssertion(PFErrorRef* error = nullptr);
  std::int64_t internalActivityAssertionCount() const { return internalActivityAssertionCount_; }
  // The app's assertions no longer keep the daemon alive once released.
  void revokeTimeOutsForPID(std::int32_t pid);
  // Idle: the screen has been blanked for "ApplicationIdleTimeout" with no
  // assertion held and no locked device. Local-network connections are
  // dropped and the beacon says so.
  bool isIdle() const { return idle_; }
  // As last read from the screen-blanked notification; blanked until read.
  bool isScreenBlanked() const { return screenState_ == 0; }
  // Shared links received while no app was active; reset when one becomes active.
  std::int64_t countOfReceivedSharedLinksInBackground() const { return countOfReceivedSharedLinksInBackground_; }

  // The device connections of the class and its local-network advertiser.
  const std::vector<std::shared_ptr<MXKDeviceConnectionManager>>& connectionManagers() const { return connectionManagers_; }
  void addConnectionManager(std::shared_ptr<MXKDeviceConnectionManager> manager);
  void removeConnectionManager(const MXKDeviceConnectionManager& manager);
  const std::shared_ptr<MXKLocalNetworkClassSessionAdvertiser>& localNetworkAdvertiser() const { return advertiser_; }
  void setLocalNetworkAdvertiser(std::shared_ptr<MXKLocalNetworkClassSessionAdvertiser> advertiser) {
    advertiser_ = std::move(advertiser);
  }

  // The active class; none when no class is active.
  const FWFControlGroupIdentifierRef& activeCourseIdentifier() const override { return activeCourseIdentifier_; }
  // None ends the active class. An unknown course is error 10 and changes nothing.
  bool setActiveCourseIdentifier(const FWFControlGroupIdentifierRef& identifier, PFErrorRef* error) override;

  // Copies of the course's enrolled students, marked as enrolled (state 2);
  // an unknown course is error 10.
  std::optional<std::vector<std::shared_ptr<MXKStudent>>> studentsForCourseWithIdentifier(
      const FWFControlGroupIdentifier& identifier, PFErrorRef* error) const override;

  // The pairs connected in the active class; empty for any other course.
  std::vector<std::shared_ptr<MXKStudentDevicePairIdentifier>> studentDevicePairsForCourseWithIdentifier(
      const FWFControlGroupIdentifier& identifier) const override;
  // Fed by the device connections of the active class. Ending or changing
  // the active class drops them. Each change posts
  // MXKActiveStudentDevicePairsDidChangeNotification.
  void addActiveStudentDevicePair(std::shared_ptr<MXKStudentDevicePairIdentifier> pair);
  void removeActiveStudentDevicePair(const MXKStudentDevicePairIdentifier& pair);

  // An operation that sends `request` to the pair's device. Without a device
  // connection to carry it the operation fails with error 4 (offline).
  std::shared_ptr<KXTRemoteTaskOperation> taskOperationToPerformRequestOnStudentDevicePair(
      const std::shared_ptr<KXTTaskRequest>& request, const std::shared_ptr<MXKStudentDevicePairIdentifier>& pair) override;
  // Installs what carries device requests (the device connections, or a test's
  // stand-in); empty restores the offline answer.
  void setDeviceRequestPerformer(DeviceRequestPerformer performer) { deviceRequestPerformer_ = std::move(performer); }

  // Catalog controller delegate.
  void courseCatalogControllerMentorixIdentitiesDidChange(MXKCourseCatalogController& controller) override;
  void courseCatalogControllerCoursesDidChange(MXKCourseCatalogController& controller) override;
  void courseCatalogControllerGroupsDidChange(MXKCourseCatalogController& controller) override;
  void courseCatalogControllerStudentsDidChange(MXKCourseCatalogController& controller) override;
  void courseCatalogControllerDeviceGroupsDidChange(MXKCourseCatalogController& controller) override;
  void courseCatalogControllerCourseAuxiliaryInfoDidChange(MXKCourseCatalogController& controller) override;

 private:
  // Activity, idle and exit.
  void setUpActivityMonitoring();
  void tearDownActivityMonitoring();
  void endProcess();
  void startShutdownTimeBombForAssertionWithIdentifier(const PFUUID& identifier);
  void shutdownTimeBombDidFire(std::int64_t seconds);
  void updateScreenState();
  void updateIdleTimer();
  void applicationDidIdleTimeout();
  bool hasLockedDevices() const;
  void updateIdleState();
  void setIdle(bool idle);
  void disconnectNonRemoteConnectionManagers();

  std::shared_ptr<MXKNextRunLoopTurnBlockScheduler> makeRelay(void (MXKLessonaryManagerDelegate::*callback)(
      MXKLessonaryManager&));
  void coursesDidChange();
  void postActiveStudentDevicePairsDidChange();

  std::shared_ptr<MXKCourseCatalogController> catalogController_;
  std::shared_ptr<MXKLessonaryManagerDelegate> delegate_;
  ActivityConfiguration activityConfiguration_;
  std::int64_t activityAssertionCount_ = 0;
  std::int64_t internalActivityAssertionCount_ = 0;
  MXKApplicationActivityAssertionTable assertionTable_;
  std::shared_ptr<MXKKernixNotificationSubscription> assertionTimeOutRevocationSubscription_;
  PFCancelableRef coldLaunchTimeBomb_;
  // Pending keep-alive exits; only the last one to run may end the process.
  std::int64_t activeTimeBombCount_ = 0;
  int deviceScreenStateNotificationToken_ = -1;
  // 1 while the screen is not blanked; 0 while it is, or was never read.
  int screenState_ = 0;
  bool screenHasBeenOffForTwoMinutes_ = false;
  PFCancelableRef idleTimer_;
  bool idle_ = false;
  std::int64_t countOfReceivedSharedLinksInBackground_ = 0;
  std::vector<std::shared_ptr<MXKDeviceConnectionManager>> connectionManagers_;
  std::shared_ptr<MXKLocalNetworkClassSessionAdvertiser> advertiser_;
  FWFControlGroupIdentifierRef activeCourseIdentifier_;
  std::vector<std::shared_ptr<MXKStudentDevicePairIdentifier>> activeStudentDevicePairs_;
  DeviceRequestPerformer deviceRequestPerformer_;
  std::shared_ptr<MXKNextRunLoopTurnBlockScheduler> coursesRelay_;
  std::shared_ptr<MXKNextRunLoopTurnBlockScheduler> groupsRelay_;
  std::shared_ptr<MXKNextRunLoopTurnBlockScheduler> studentsRelay_;
  std::shared_ptr<MXKNextRunLoopTurnBlockScheduler> auxiliaryInfoRelay_;
};
