#pragma once
// How a target group stored in an agenda action becomes a group of the
// running class and a display name that follows the teacher's edits.
// LVMStudentGroupPublishing is what the live items and actions see;
// LVMLiveAgendaGroupPublisher, over the class's teacher-made groups and its
// status groups, its one implementation. Every answer is worked out when
// asked. Main thread.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/PFObject.h"
#include "platform/publish/AnyPublisher.h"

class MXKAgendaActionTargetGroupDescriptor;
class MXKGroupsController;
class MXKSmartGroupsController;
class MXKStudentGroup;

class LVMStudentGroupPublishing {
 public:
  virtual ~LVMStudentGroupPublishing() = default;
  // The group the action acts on now, or none.
  virtual std::shared_ptr<MXKStudentGroup> groupFor(const MXKAgendaActionTargetGroupDescriptor& descriptor) = 0;
  // The group's name now, then each change of it; none while it cannot be named.
  virtual pub::AnyPublisher<std::optional<std::string>, pub::Never> groupNamePublisherFor(
      std::shared_ptr<const MXKAgendaActionTargetGroupDescriptor> descriptor) = 0;
};

class LVMLiveAgendaGroupPublisher : public PFObject, public LVMStudentGroupPublishing {
 public:
  LVMLiveAgendaGroupPublisher(std::shared_ptr<MXKGroupsController> groupsController,
                              std::shared_ptr<MXKSmartGroupsController> smartGroupsController);
  std::string className() const override { return "LVMLiveAgenda.GroupPublisher"; }

  // The teacher-made group of the identifier, else the status or app group
  // of it, else the first teacher-made group of the stored name.
  std::shared_ptr<MXKStudentGroup> groupFor(const MXKAgendaActionTargetGroupDescriptor& descriptor) override;
  // Evaluated again whenever the teacher-made groups are replaced.
  pub::AnyPublisher<std::optional<std::string>, pub::Never> groupNamePublisherFor(
      std::shared_ptr<const MXKAgendaActionTargetGroupDescriptor> descriptor) override;

  // A status group's name by its identifier; none for one the list lacks.
  static std::optional<std::string> statusGroupNameFor(const std::string& identifier);

 private:
  std::optional<std::string> groupNameFor(const MXKAgendaActionTargetGroupDescriptor& descriptor) const;

  std::shared_ptr<MXKGroupsController> groupsController_;
  std::shared_ptr<MXKSmartGroupsController> smartGroupsController_;
};
