/*
 * Turns the invited identifiers held by the students controller into a stable list of members.
 * Both a new invitation list and a change of the student records lead to studentsDidChange(),
 * which rebuilds the map of members, reusing those already there, and then derives the ordered
 * list from it.
 */
#include "MentorixKit/client/MXKInvitedClassMembersController.h"

#include <algorithm>

std::shared_ptr<MXKInvitedClassMembersController> MXKInvitedClassMembersController::initWithDaemonProxy(
    std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy) {
  auto controller =
      std::make_shared<MXKInvitedClassMembersController>(MXKStudentsController::initWithDaemonProxy(std::move(daemonProxy)));
  auto weakController = controller->weakAs<MXKInvitedClassMembersController>();
  controller->studentsObservation_ =
      controller->studentsController_->addObserver("students", 0, [weakController](const PFKeyValueChange& change) {
        // The prior change comes before the new value is in place, so a rebuild at that point
        // would read the old students.
        if (change.isPrior) return;
        if (auto strong = weakController.lock()) strong->studentsDidChange();
      });
  return controller;
}

// The proxy stays with the students controller: this one follows none of its notifications.
MXKInvitedClassMembersController::MXKInvitedClassMembersController(std::shared_ptr<MXKStudentsController> studentsController)
    : MXKRemoteObjectController(nullptr), studentsController_(std::move(studentsController)) {}

void MXKInvitedClassMembersController::setInvitedStudentIdentifiers(MXKStringList identifiers) {
  studentsController_->setStudentIdentifiers(std::move(identifiers));
  // A student who is not in the catalog yet (one who answers an invitation)
  // has no record to fetch: the member is there from now on all the same.
  studentsDidChange();
}

void MXKInvitedClassMembersController::studentsDidChange() {
  std::map<std::string, MXKClassMemberRef> members;
  for (const auto& identifier : studentsController_->studentIdentifiers().value_or(std::vector<std::string>{})) {
    // An identifier listed twice gets one member.
    if (members.contains(identifier)) continue;
    auto it = membersByStudentIdentifier_.find(identifier);
    auto member = it != membersByStudentIdentifier_.end() ? it->second : MXKClassMember::initWithStudentIdentifier(identifier);
    // Without a record the member keeps what it has, at first just its identifier.
    if (auto student = studentsController_->studentWithIdentifier(identifier)) member->updateWithStudent(*student);
    members[identifier] = member;
  }
  // Replaced before the list is built, because the filter below drops members by looking them up
  // in the new map.
  membersByStudentIdentifier_ = std::move(members);

  std::vector<MXKClassMemberRef> updated;
  for (const auto& member : classMembers_)
    if (membersByStudentIdentifier_.contains(member->studentIdentifier())) updated.push_back(member);
  // Newcomers follow in identifier order: with c, a held and a, b, c invited, the list becomes c,
  // a, b.
  for (const auto& [identifier, member] : membersByStudentIdentifier_)
    if (std::find(updated.begin(), updated.end(), member) == updated.end()) updated.push_back(member);
  // Compares member pointers, so a record that only updates an existing member does not announce
  // the list.
  if (updated == classMembers_) return;
  setValueAnnouncing("classMembers", classMembers_, std::move(updated));
}

PFValue MXKInvitedClassMembersController::valueForKey(std::string_view key) const {
  if (key == "classMembers") return PFValue(static_cast<std::int64_t>(classMembers_.size()));
  return PFObservable::valueForKey(key);
}
