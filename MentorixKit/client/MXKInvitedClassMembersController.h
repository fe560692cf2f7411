#pragma once
// Members for students invited to a class who have not joined it: one
// device-less member per invited student (with or without a record in the
// catalog), kept across updates (members stay
// in place; newcomers are appended). Its students controller does the
// fetching. "classMembers" is observable. Main thread.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/client/MXKClassMemberProviding.h"
#include "MentorixKit/client/MXKStudentsController.h"
#include "MentorixKit/protocol/MXKRemoteObjectController.h"

class MXKInvitedClassMembersController : public MXKRemoteObjectController,
                                         public PFObservable,
                                         public MXKClassMemberProviding {
 public:
  static std::shared_ptr<MXKInvitedClassMembersController> initWithDaemonProxy(
      std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy);
  explicit MXKInvitedClassMembersController(std::shared_ptr<MXKStudentsController> studentsController);

  MXKStringList invitedStudentIdentifiers() const { return studentsController_->studentIdentifiers(); }
  // Every invited student has a member at once, given the student's record
  // once the daemon has one.
  void setInvitedStudentIdentifiers(MXKStringList identifiers);
  const std::shared_ptr<MXKStudentsController>& studentsController() const { return studentsController_; }

  std::vector<MXKClassMemberRef> classMembers() const override { return classMembers_; }

  PFValue valueForKey(std::string_view key) const override;

 private:
  void studentsDidChange();

  std::shared_ptr<MXKStudentsController> studentsController_;
  std::map<std::string, MXKClassMemberRef> membersByStudentIdentifier_;
  std::vector<MXKClassMemberRef> classMembers_;
  PFCancelableRef studentsObservation_;
};
