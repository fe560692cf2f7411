#pragma once
// Keeps the group pictures the share sheet offers as targets up to date for
// the open class: one of the whole class and one per teacher-created group,
// each from its first three students' faces, in the process's group-image
// cache. A new manager starts from an empty cache (memory and folder), then
// follows the controller's "groups" and "classMembers" until it goes.
// Main thread.

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFObject.h"

class LVMShareTargetImageFaultManager;
class MXKClassMember;
class MXKClassSessionController;
class MXKStudentGroup;
class MXKTeacherCreatedGroup;

class LVMShareTargetManager : public PFObject {
 public:
  static std::shared_ptr<LVMShareTargetManager> initWithClassSessionController(
      std::shared_ptr<MXKClassSessionController> controller);
  explicit LVMShareTargetManager(std::shared_ptr<MXKClassSessionController> controller);
  ~LVMShareTargetManager() override;

  const std::shared_ptr<MXKClassSessionController>& classSessionController() const { return controller_; }
  const std::shared_ptr<LVMShareTargetImageFaultManager>& imageFaultManager() const { return imageFaultManager_; }

  // Every teacher-created group among `groups`; the others have no picture.
  void updateShareTargetImageStoreForStudentGroups(const std::vector<std::shared_ptr<MXKStudentGroup>>& groups);
  // The group's students that are in the class, in the group's order.
  void updateShareTargetImageStoreForTeacherCreatedGroup(const MXKTeacherCreatedGroup& group);
  void updateShareTargetImageStoreForClassMembers(const std::vector<std::shared_ptr<MXKClassMember>>& members);
  // The first of the controller's members with that student, or none.
  std::shared_ptr<MXKClassMember> classMemberForStudentIdentifier(const std::string& studentIdentifier) const;

 private:
  void startObserving();

  std::shared_ptr<MXKClassSessionController> controller_;
  std::shared_ptr<LVMShareTargetImageFaultManager> imageFaultManager_;
  PFCancelableRef groupsObservation_;
  PFCancelableRef membersObservation_;
};
