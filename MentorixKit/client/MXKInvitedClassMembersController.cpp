#include "MentorixKit/client/MXKInvitedClassMembersController.h"

#include <algorithm>

std::shared_ptr<MXKInvitedClassMembersController> MXKInvitedClassMembersController::initWithDaemonProxy(
    std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy) {
  auto controller =
      std::make_shared<MXKInvitedClassMembersController>(MXKStudentsController::initWithDaemonProxy(std::move(daemonProxy)));
  auto weakController = controller->weakAs<MXKInvitedClassMembersController>();
  controller->studentsObservation_ =
      controller->studentsController_->addObserver("students", 0, [weakController](const PFKeyValueChange& change) {
        if (change.isPrior) return;
        if (auto strong = weakController.lock()) strong->studentsDidChange();
      });
  return controller;
}

// The proxy stays with the students controller: this one follows none of its notifications.
MXKInvitedClassMembersController::MXKInvitedClassMembersController(std::shared_ptr<MXKStudentsController> studentsController)
    : MXKRemoteObjectController(nullptr), studentsController_(std::move(studentsController)) {}

void MXKInvitedClassMembersController::studentsDidChange() {
  std::map<std::string, MXKClassMemberRef> members;
  for (const auto& student : studentsController_->students()) {
    auto it = membersByStudentIdentifier_.find(student->studentIdentifier());
    auto member = it != membersByStudentIdentifier_.end()
                      ? it->second
                      : MXKClassMember::initWithStudentIdentifier(student->studentIdentifier());
    member->updateWithStudent(*student);
    members[student->studentIdentifier()] = member;
  }
  membersByStudentIdentifier_ = std::move(members);

  std::vector<MXKClassMemberRef> updated;
  for (const auto& member : classMembers_)
    if (membersByStudentIdentifier_.contains(member->studentIdentifier())) updated.push_back(member);
  for (const auto& [identifier, member] : membersByStudentIdentifier_)
    if (std::find(updated.begin(), updated.end(), member) == updated.end()) updated.push_back(member);
  setValueAnnouncing("classMembers", classMembers_, std::move(updated));
}

PFValue MXKInvitedClassMembersController::valueForKey(std::string_view key) const {
  if (key == "classMembers") return PFValue(static_cast<std::int64_t>(classMembers_.size()));
  return PFObservable::valueForKey(key);
}
