#pragma once
// The object graph of one open class in the app and the request performer
// through which the app's teacher actions reach the students' devices. It
// owns the controllers that keep the class current (course, members,
// teacher-created groups, smart groups, active course) and the application
// cache warmer, and reads everything through to them. A request for members
// is wrapped with each member's pair identifier, one operation per member,
// gathered in a batch; a retry resends the failed operations' own wrapped
// requests, except those that may not be retried (mxk_isRetryable).
// "course", "courseIdentifier", "classMembers", "groups" and "active" are
// observable. Main thread; operations are returned not yet
// running and outlive the controller.

#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/client/MXKActiveCourseIdentifierController.h"
#include "platform/foundation/PFURL.h"
#include "MentorixKit/client/MXKClassMemberProviding.h"
#include "MentorixKit/client/MXKClassMembersController.h"
#include "MentorixKit/client/MXKCourseController.h"
#include "MentorixKit/client/MXKGroupsController.h"
#include "MentorixKit/client/MXKRequestPerformingProtocol.h"
#include "MentorixKit/client/MXKSmartGroupsController.h"
#include "MentorixKit/client/MXKStudentGroupProviding.h"
#include "MentorixKit/protocol/MXKRemoteObjectController.h"
#include "platform/foundation/PFObservable.h"

class MXKApplicationCacheWarmer;
class MXKStudent;

class MXKClassSessionController : public MXKRemoteObjectController,
                                  public PFObservable,
                                  public MXKClassMemberProviding,
                                  public MXKStudentGroupProviding,
                                  public MXKRequestPerformingProtocol {
 public:
  // The course controller must not be null.
  static std::shared_ptr<MXKClassSessionController> initWithCourseController(
      std::shared_ptr<MXKCourseController> courseController);
  // Neither may be null.
  static std::shared_ptr<MXKClassSessionController> initWithDaemonProxyCourseIdentifier(
      std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy, FWFControlGroupIdentifierRef courseIdentifier);
  explicit MXKClassSessionController(std::shared_ptr<MXKCourseController> courseController);

  const std::shared_ptr<MXKClassMembersController>& classMembersController() const { return classMembersController_; }
  const std::shared_ptr<MXKGroupsController>& groupsController() const { return groupsController_; }
  const std::shared_ptr<MXKSmartGroupsController>& smartGroupsController() const { return smartGroupsController_; }
  const std::shared_ptr<MXKCourseController>& courseController() const { return courseController_; }
  const std::shared_ptr<MXKActiveCourseIdentifierController>& activeCourseIdentifierController() const {
    return activeCourseIdentifierController_;
  }
  const std::shared_ptr<MXKApplicationCacheWarmer>& applicationCacheWarmer() const { return applicationCacheWarmer_; }

  const std::shared_ptr<MXKCourse>& course() const { return courseController_->course(); }
  const FWFControlGroupIdentifierRef& courseIdentifier() const { return courseController_->courseIdentifier(); }
  std::vector<MXKClassMemberRef> classMembers() const override { return classMembersController_->classMembers(); }
  // Status groups, then app groups, then the teacher-created ones.
  std::vector<std::shared_ptr<MXKStudentGroup>> groups() const override;
  bool isActive() const;

  // A teacher-created group first, else a status or app group.
  std::shared_ptr<MXKStudentGroup> groupWithIdentifier(const std::string& identifier) const;
  // The student's members in member order (one per device, or the one device-less member).
  std::vector<MXKClassMemberRef> classMembersForStudent(const MXKStudent& student) const;

  void enqueueOperation(const std::shared_ptr<KXTOperation>& operation) override;
  std::shared_ptr<KXTRemoteTaskOperation> operationForRequest(const std::shared_ptr<KXTTaskRequest>& request) override;
  std::shared_ptr<KXTRemoteTaskOperation> operationToPerformRequestOnClassMember(
      const std::shared_ptr<KXTTaskRequest>& request, const MXKClassMember& member) override;
  std::shared_ptr<KXTBatchRemoteTaskOperation> operationToPerformRequestOnClassMembers(
      const std::shared_ptr<KXTTaskRequest>& request, const std::vector<MXKClassMemberRef>& members) override;
  std::shared_ptr<KXTBatchRemoteTaskOperation> operationToRetryTaskOperations(
      const std::vector<std::shared_ptr<KXTRemoteTaskOperation>>& operations) override;
  std::shared_ptr<KXTRemoteTaskOperation> operationToAddTemporaryClassMembers(
      const std::vector<MXKClassMemberRef>& members) override;
  std::shared_ptr<KXTRemoteTaskOperation> operationToRemoveTemporaryClassMembers(
      const std::vector<MXKClassMemberRef>& members) override;
  std::shared_ptr<KXTRemoteTaskOperation> operationToDeleteClassMembers(
      const std::vector<MXKClassMemberRef>& members) override;
  std::shared_ptr<KXTBatchRemoteTaskOperation> operationToLeaveControlGroupForClassMembers(
      const std::vector<MXKClassMemberRef>& members) override;
  std::shared_ptr<KXTBatchRemoteTaskOperation> operationToDenyUnenrollRequestForClassMembers(
      const std::vector<MXKClassMemberRef>& members) override;

  // One share of `urls` to the members, as one batch: a share request
  // targeting their pairs ("students") under a fresh observing UUID, and a
  // tracker per online member. With files, a member connected remotely gets
  // a tracker that has failed already (MentorixKit error 47, "Sharing files
  // requires proximity"); an offline member gets none. The variant that
  // leaves given pairs out is the protocol's, over this one.
  std::shared_ptr<KXTBatchRemoteTaskOperation> operationToShareURLsExtendingSandboxToClassMembersWithCourseIdentifier(
      const std::vector<PFURL>& urls, bool extendingSandbox, const std::vector<MXKClassMemberRef>& members,
      const FWFControlGroupIdentifierRef& courseIdentifier) override;

  PFValue valueForKey(std::string_view key) const override;

 private:
  void start();
  // Announces `ownKey` around every change of `key` of `source`.
  void forward(PFObservable& source, const std::string& key, const std::string& ownKey);

  std::shared_ptr<MXKClassMembersController> classMembersController_;
  std::shared_ptr<MXKGroupsController> groupsController_;
  std::shared_ptr<MXKSmartGroupsController> smartGroupsController_;
  std::shared_ptr<MXKCourseController> courseController_;
  std::shared_ptr<MXKActiveCourseIdentifierController> activeCourseIdentifierController_;
  std::shared_ptr<MXKApplicationCacheWarmer> applicationCacheWarmer_;
  std::vector<PFCancelableRef> forwardings_;
};
