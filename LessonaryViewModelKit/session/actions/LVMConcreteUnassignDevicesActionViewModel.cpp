/*
 * Builds the single request that releases shared devices for a class group, together with the list
 * of students it concerns. The group number is read from the course once, at construction, and put
 * in each request, while the member list is filtered again at each read from the members' current
 * state.
 */
#include "LessonaryViewModelKit/session/actions/LVMConcreteUnassignDevicesActionViewModel.h"

#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "MentorixKit/client/MXKUnassignUserRequest.h"

LVM_LOCALIZED_TABLE("Localizable", {{"Unassign Slatexes", "Unassign Slatexes"}});

LVMConcreteUnassignDevicesActionViewModel::LVMConcreteUnassignDevicesActionViewModel(
    std::shared_ptr<MXKCourse> course, std::vector<MXKClassMemberRef> members)
    : LVMConcreteActionViewModel(std::move(course), std::move(members)) {
  // The parameter has been moved from by now, so the course is read back through the accessor.
  // Without a course or its identifier groupID_ stays 0.
  if (this->course() && this->course()->courseIdentifier()) groupID_ = this->course()->courseIdentifier()->groupID();
}

std::vector<MXKClassMemberRef> LVMConcreteUnassignDevicesActionViewModel::classMembers() const {
  std::vector<MXKClassMemberRef> atLogin;
  // The base class's list is named explicitly, since a plain call would come back to this override
  // without end.
  for (const auto& member : LVMConcreteActionViewModel::classMembers())
    if (member->isOnline() && member->loginState() == LVMLoginWindowLoginState && member->isEphemeralMultiUser())
      atLogin.push_back(member);
  return atLogin;
}

std::string LVMConcreteUnassignDevicesActionViewModel::title() const {
  return LVMLocalizedString("Unassign Slatexes", "Assign Device action title");
}

std::shared_ptr<KXTTaskRequest> LVMConcreteUnassignDevicesActionViewModel::request() {
  auto request = std::make_shared<MXKUnassignUserRequest>();
  request->setGroupID(groupID_);
  request->setHandlesNotifications(true);
  return request;
}

std::shared_ptr<LVMActionViewModel> LVMConcreteUnassignDevicesActionViewModel::copyWithClassMembers(
    std::vector<MXKClassMemberRef> members) const {
  return std::make_shared<LVMConcreteUnassignDevicesActionViewModel>(course(), std::move(members));
}
