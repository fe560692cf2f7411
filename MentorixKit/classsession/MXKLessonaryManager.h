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
#include <vector>

#include "MentorixKit/catalog/MXKActiveClassProviding.h"
#include "MentorixKit/classsession/MXKApplicationActivityAssertionTable.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFUUID.h"

class KXTRemoteTaskOperation;
class KXTTaskRequest;
class MXKLessonaryManagerDelegate;
class MXKLessonaryManagerState;
class MXKApplicationActivityAssertion;
class MXKNextRunLoopTurnBlockScheduler;
class MXKStudent;
class MXKStudentDevicePairIdentifier;

class MXKLessonaryManager : public PFObject, public MXKActiveClassProviding, public MXKCourseCatalogControllerDelegate {
 public:
  using DeviceRequestPerformer = std::function<std::shared_ptr<KXTRemoteTaskOperation>(
      const std::shared_ptr<KXTTaskRequest>& request, const std::shared_ptr<MXKStudentDevicePairIdentifier>& pair)>;

  explicit MXKLessonaryManager(std::shared_ptr<MXKCourseCatalogController> catalogController);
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
  // Only for an assertion that was acquired: releasing more than was
  // acquired is a programming error.
  void releaseApplicationActivityAssertionWithIdentifier(const PFUUID& identifier);
  // Whether acquireApplicationActivityAssertion would take this assertion;
  // the error as it would give it otherwise.
  bool canAcquireApplicationActivityAssertion(const MXKApplicationActivityAssertion& assertion,
                                              PFErrorRef* error = nullptr) const;
  std::int64_t activityAssertionCount() const { return activityAssertionCount_; }
  const MXKApplicationActivityAssertionTable& activityAssertionTable() const { return assertionTable_; }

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
  // the active class drops them.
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
  std::shared_ptr<MXKNextRunLoopTurnBlockScheduler> makeRelay(void (MXKLessonaryManagerDelegate::*callback)(
      MXKLessonaryManager&));
  void coursesDidChange();

  std::shared_ptr<MXKCourseCatalogController> catalogController_;
  std::shared_ptr<MXKLessonaryManagerDelegate> delegate_;
  std::int64_t activityAssertionCount_ = 0;
  MXKApplicationActivityAssertionTable assertionTable_;
  FWFControlGroupIdentifierRef activeCourseIdentifier_;
  std::vector<std::shared_ptr<MXKStudentDevicePairIdentifier>> activeStudentDevicePairs_;
  DeviceRequestPerformer deviceRequestPerformer_;
  std::shared_ptr<MXKNextRunLoopTurnBlockScheduler> coursesRelay_;
  std::shared_ptr<MXKNextRunLoopTurnBlockScheduler> groupsRelay_;
  std::shared_ptr<MXKNextRunLoopTurnBlockScheduler> studentsRelay_;
  std::shared_ptr<MXKNextRunLoopTurnBlockScheduler> auxiliaryInfoRelay_;
};
