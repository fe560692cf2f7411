/*
 * Turns a teacher's command into either a plain request or a ready operation. Unlock and log out
 * return one request that names no student; lock and hide apps build one remote task per student
 * and join them in a batch; sharing hands all its documents to the provider in one call. The copy
 * methods pass on the extra values their constructors take, so an action narrowed to other members
 * otherwise works as before.
 */
#include "LessonaryViewModelKit/session/actions/LVMDeviceCommandActionViewModels.h"

#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/session/alerts/LVMStudentActionAlertViewModels.h"
#include "MentorixKit/classsession/MXKClientCapabilities.h"
#include "MentorixKit/client/MXKNonStrscanStrings.h"
#include "MentorixKit/client/MXKTaskRequestBehaviourAdditions.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/protocol/MXKDeviceRequestWrappers.h"
#include "platform/kestrix/KXTBatchRemoteTaskOperation.h"
#include "platform/lessonarykit/requests/LSKHideAppsRequest.h"
#include "platform/lessonarykit/requests/LSKLogOutUserRequest.h"
#include "platform/lessonarykit/requests/LSKUnlockRequest.h"

LVM_LOCALIZED_TABLE("Localizable", {{"Unlock", "Unlock"},
                                    {"Hide Apps", "Hide Apps"},
                                    {"Log Out Slatexes", "Log Out Slatexes"},
                                    {"Sharing", "Sharing"}});

// --- Unlock

std::string LVMConcreteUnlockActionViewModel::title() const { return LVMLocalizedString("Unlock", "Unlock action title"); }

std::shared_ptr<KXTTaskRequest> LVMConcreteUnlockActionViewModel::request() { return std::make_shared<LSKUnlockRequest>(); }

std::shared_ptr<LVMActionViewModel> LVMConcreteUnlockActionViewModel::copyWithClassMembers(
    std::vector<MXKClassMemberRef> members) const {
  return std::make_shared<LVMConcreteUnlockActionViewModel>(course(), std::move(members));
}

// --- Lock

LVMConcreteLockActionViewModel::LVMConcreteLockActionViewModel(
    std::shared_ptr<MXKCourse> course, std::vector<MXKClassMemberRef> members, std::optional<std::string> mentorixName,
    std::shared_ptr<MXKRequestPerformingProtocol> requestPerformer)
    : LVMConcreteActionViewModel(std::move(course), std::move(members)),
      mentorixName_(std::move(mentorixName)),
      requestPerformer_(std::move(requestPerformer)) {}

// Taken from the shared strings object, so this title has no entry in the table above.
std::string LVMConcreteLockActionViewModel::title() const { return MXKNonStrscanStrings::strings().lockNoun(); }

// Makes one request per student instead of one for the whole selection, because each is built for
// a device platform: two students on different platforms get two requests, each with its own
// platform value. An empty selection gives an empty batch.
std::shared_ptr<KXTOperation> LVMConcreteLockActionViewModel::operation() {
  std::vector<std::shared_ptr<KXTRemoteTaskOperation>> operations;
  for (const auto& member : classMembers()) {
    auto lock = mxk_lockRequestWithMentorixNameTargetPlatform(mentorixName_, static_cast<long>(member->platform()));
    operations.push_back(requestPerformer_->operationToPerformRequestOnClassMember(lock, *member));
  }
  return std::make_shared<KXTBatchRemoteTaskOperation>(std::move(operations));
}

std::shared_ptr<LVMActionViewModel> LVMConcreteLockActionViewModel::copyWithClassMembers(
    std::vector<MXKClassMemberRef> members) const {
  return std::make_shared<LVMConcreteLockActionViewModel>(course(), std::move(members), mentorixName_, requestPerformer_);
}

// --- Hide apps

LVMConcreteHideAppsActionViewModel::LVMConcreteHideAppsActionViewModel(
    std::shared_ptr<MXKCourse> course, std::vector<MXKClassMemberRef> members,
    std::shared_ptr<MXKRequestPerformingProtocol> requestPerformer)
    : LVMConcreteActionViewModel(std::move(course), std::move(members)), requestPerformer_(std::move(requestPerformer)) {}

std::string LVMConcreteHideAppsActionViewModel::title() const { return LVMLocalizedString("Hide Apps", "Hide action title"); }

std::shared_ptr<KXTRemoteTaskOperation> LVMConcreteHideAppsActionViewModel::hideOperationForClassMember(
    const MXKClassMemberRef& member) const {
  auto hide = std::make_shared<LSKHideAppsRequest>();
  hide->setHandlesNotifications(true);
  // The hide request itself names no student; this wrapper adds the identifier of the student and
  // device pair it is meant for.
  auto pair = std::make_shared<MXKStudentDevicePairRequest>();
  pair->setRemoteRequest(hide);
  pair->setStudentDevicePairIdentifier(member->studentDevicePairIdentifier());
  // The capability is tested after the wrapped request is complete, because the failed task
  // carries that same request. Both branches return a task, so the batch keeps one entry per
  // student: three students, one of whom has a device without the capability, give two tasks from
  // the performer and one that is already invalid.
  if (member->deviceCapabilities() & MXKClientCapabilityHideApps) return requestPerformer_->operationForRequest(pair);
  return KXTRemoteTaskOperation::invalidRemoteTaskWithRequest(pair, MXKError(MXKErrorCodeHideUnsupported));
}

std::shared_ptr<KXTOperation> LVMConcreteHideAppsActionViewModel::operation() {
  std::vector<std::shared_ptr<KXTRemoteTaskOperation>> operations;
  for (const auto& member : classMembers()) operations.push_back(hideOperationForClassMember(member));
  return std::make_shared<KXTBatchRemoteTaskOperation>(std::move(operations));
}

std::shared_ptr<LVMActionViewModel> LVMConcreteHideAppsActionViewModel::copyWithClassMembers(
    std::vector<MXKClassMemberRef> members) const {
  return std::make_shared<LVMConcreteHideAppsActionViewModel>(course(), std::move(members), requestPerformer_);
}

// --- Log out

std::vector<MXKClassMemberRef> LVMConcreteLogoutActionViewModel::classMembers() const {
  // The login state is read at each call, so a student who logs out between two reads drops out of
  // this list while members_ still holds them.
  std::vector<MXKClassMemberRef> loggedIn;
  for (const auto& member : members_)
    if (member->loginState() == 0 && member->isEphemeralMultiUser()) loggedIn.push_back(member);
  return loggedIn;
}

LVMActionPlatform LVMConcreteLogoutActionViewModel::platform() const {
  // Works from the full members_, not the filtered list, so login state does not decide who counts
  // towards the platform.
  return LVMConcreteActionViewModel::platformForClassMembers(members_);
}

std::shared_ptr<LVMActionViewModel> LVMConcreteLogoutActionViewModel::viewModelFilteredToPlatform(
    std::int64_t devicePlatform) const {
  // Narrows members_ and not classMembers(), so the copy keeps students who are not logged in now
  // and can list them once they are.
  auto members = LVMConcreteActionViewModel::classMembersInClassMembersMatchingPlatform(members_, devicePlatform);
  // Nobody on that platform means no action at all. A copy that is returned can still have an
  // empty classMembers(), when none of its students is logged in.
  if (members.empty()) return nullptr;
  return std::make_shared<LVMConcreteLogoutActionViewModel>(std::move(members));
}

std::string LVMConcreteLogoutActionViewModel::title() const { return LVMLocalizedString("Log Out Slatexes", ""); }
std::string LVMConcreteLogoutActionViewModel::finishButtonTitle() const {
  return LVMLocalizedString("Done", "Default proceed button title");
}
std::string LVMConcreteLogoutActionViewModel::cancelButtonTitle() const {
  return LVMLocalizedString("Cancel", "Default cancel button title");
}

std::shared_ptr<KXTTaskRequest> LVMConcreteLogoutActionViewModel::request() {
  auto request = std::make_shared<LSKLogOutUserRequest>();
  request->setHandlesNotifications(true);
  return request;
}

std::shared_ptr<LVMAlertViewModel> LVMConcreteLogoutActionViewModel::confirmationAlertViewModel() const {
  // A new alert on each call, made from the students logged in at that moment and not from the
  // whole selection.
  return std::make_shared<LVMConcreteLogoutAlertViewModel>(classMembers());
}

// --- Share

LVMConcreteShareActionViewModel::LVMConcreteShareActionViewModel(
    std::shared_ptr<MXKCourse> course, std::vector<MXKClassMemberRef> members, std::shared_ptr<PFObject> group,
    std::vector<PFURL> urlsToShare, std::shared_ptr<MXKRequestPerformingProtocol> operationProvider)
    : LVMConcreteActionViewModel(std::move(course), std::move(members)),
      group_(std::move(group)),
      urls_(std::move(urlsToShare)),
      provider_(std::move(operationProvider)) {
  // The title is set here instead of by an override. copyWithClassMembers goes through this
  // constructor, so copies get it too.
  setTitle(LVMLocalizedString("Sharing", "Drag and Drop sharing action title"));
}

std::shared_ptr<KXTOperation> LVMConcreteShareActionViewModel::operation() {
  // The provider can be empty at construction and supplied later with setOperationProvider; until
  // then there is no operation.
  if (!provider_) return nullptr;
  // Members and course are read at the time of the call. A missing course passes a null course
  // identifier and does not stop the share.
  return provider_->operationToShareURLsExtendingSandboxToClassMembersWithCourseIdentifier(
      urls_, false, classMembers(), course() ? course()->courseIdentifier() : nullptr);
}

std::shared_ptr<LVMActionViewModel> LVMConcreteShareActionViewModel::copyWithClassMembers(
    std::vector<MXKClassMemberRef> members) const {
  // Passes the current provider_, so one replaced through the setter goes along to the copy.
  return std::make_shared<LVMConcreteShareActionViewModel>(course(), std::move(members), group_, urls_, provider_);
}
