/*
 * Builds the items behind the teacher's actions and decides which class members an action may
 * target. Each factory starts from itemWithIdentifier, which fills in titles and image from the
 * action's properties, and may then attach a storyboard name, an action name, a single request or
 * a batch operation. Batch factories walk the members while the item is being built, so the state
 * of each member is read then and not when the item is selected. Selecting an item only notifies
 * its delegate; the item does not run its request or operation itself.
 */
#include "MentorixKit/client/MXKActionItem.h"

#include "MentorixKit/client/MXKActionIdentifiers.h"
#include "MentorixKit/client/MXKActionProperties.h"
#include "MentorixKit/client/MXKTaskRequestBehaviourAdditions.h"
#include "MentorixKit/client/MXKUnassignUserRequest.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/graphics/MXKImages.h"
#include "MentorixKit/protocol/MXKClassSessionRequests.h"
#include "MentorixKit/protocol/MXKDeviceRequestWrappers.h"
#include "MentorixKit/protocol/MXKImmediatelySucceedingRemoteTaskOperation.h"
#include "MentorixKit/protocol/MXKTaskRequestAdditions.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFLocalizedString.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/requests/LSKHideAppsRequest.h"
#include "platform/lessonarykit/requests/LSKLogOutUserRequest.h"
#include "platform/lessonarykit/requests/LSKSetVolumeRequest.h"
#include "platform/lessonarykit/requests/LSKUnlockRequest.h"

// The keys must match, character for character, the reasons that the lock and mute factories pass
// to needsProximityTask, which looks them up in this table.
PF_LOCALIZED_TABLE("Localizable", {
    {"Locking requires proximity", "Locking requires proximity"},
    {"Muting requires proximity", "Muting requires proximity"},
});

namespace {
// The hide-apps bit of a member's device capabilities.
constexpr std::int64_t kHideAppsCapability = 4;
// A device whose lock state is this is locked already.
constexpr std::uint64_t kLockedState = 3;

// Ties a request to one member through the student-device pair identifier. Hide, lock, unlock and
// mute hand this wrapper, not the inner request, to the performer and to the operations that are
// settled without it, so every outcome refers to the same member.
std::shared_ptr<MXKStudentDevicePairRequest> pairRequestForMember(const MXKClassMember& member,
                                                                  std::shared_ptr<KXTTaskRequest> request) {
  auto pair = std::make_shared<MXKStudentDevicePairRequest>();
  pair->setStudentDevicePairIdentifier(member.studentDevicePairIdentifier());
  pair->setRemoteRequest(std::move(request));
  return pair;
}

// A task that never reaches the daemon: the member is out of reach for the
// action. The reason is the pair request's custom error, so the batch counts
// the member as failed and a retry leaves it out.
std::shared_ptr<KXTRemoteTaskOperation> needsProximityTask(const std::shared_ptr<MXKStudentDevicePairRequest>& pair,
                                                           const char* reasonKey) {
  // The reason is localized here, when the batch is built, and travels as the error's localized
  // description.
  PFValue::Dictionary userInfo{{PFLocalizedDescriptionKey, PFValue(PFLocalizedString(reasonKey, "Localizable"))}};
  auto error = MXKErrorWithCodeAndUserInfo(MXKErrorCodeRequiresProximity, userInfo);
  setMxk_customError(*pair, error);
  return KXTRemoteTaskOperation::invalidRemoteTaskWithRequest(pair, error);
}

// Calls makeOperation once for each non-null member, in order, and gathers the results in a batch.
// A null result leaves the member out altogether, neither succeeded nor failed: with three
// members, one of them null and one answered with null, the batch holds one operation. No members
// gives an empty batch, not a null one. The callback has finished by the time this returns, which
// is why callers can capture their parameters by reference.
template <class MakeOperation>
std::shared_ptr<KXTBatchRemoteTaskOperation> batchOverMembers(const MXKActionItem::Members& members,
                                                              MakeOperation makeOperation) {
  std::vector<std::shared_ptr<KXTRemoteTaskOperation>> operations;
  for (const auto& member : members)
    if (member)
      if (auto operation = makeOperation(*member)) operations.push_back(std::move(operation));
  return std::make_shared<KXTBatchRemoteTaskOperation>(std::move(operations));
}

// Common last step of the member-based factories: a plain item for the identifier, with the batch
// as its operation.
MXKActionItem::Ref itemWithBatch(const char* identifier, std::shared_ptr<KXTBatchRemoteTaskOperation> batch) {
  auto item = MXKActionItem::itemWithIdentifier(identifier);
  item->setOperation(std::move(batch));
  return item;
}
}  // namespace

// Base of the other factories, directly or through one another. The stored identifier is the one
// the properties report, not the argument itself. Items start enabled and selectable, so a factory
// sets only what differs.
MXKActionItem::Ref MXKActionItem::itemWithIdentifier(std::string_view identifier) {
  auto properties = MXKActionProperties::propertiesForIdentifier(identifier);
  auto item = std::make_shared<MXKActionItem>();
  item->identifier_ = properties->identifier();
  item->buttonTitle_ = properties->verbForm();
  item->actionTitle_ = properties->nounForm();
  item->enabled_ = true;
  item->isSelectable_ = true;
  item->image_ = MXKImages::systemImageNamed(properties->systemImageName());
  return item;
}

MXKActionItem::Ref MXKActionItem::itemWithIdentifierIsDestructive(std::string_view identifier, bool destructive) {
  auto item = itemWithIdentifier(identifier);
  item->destructive_ = destructive;
  return item;
}

// A storyboard item shows the disclosure indicator by default; the full-screen variant below
// builds on this and may take it away again.
MXKActionItem::Ref MXKActionItem::itemWithIdentifierStoryBoardName(std::string_view identifier,
                                                                   std::string storyBoardName) {
  auto item = itemWithIdentifier(identifier);
  item->storyBoardName_ = std::move(storyBoardName);
  item->showsDisclosureIndicator_ = true;
  return item;
}

MXKActionItem::Ref MXKActionItem::itemWithIdentifierStoryBoardNamePresentFullScreen(std::string_view identifier,
                                                                                    std::string storyBoardName,
                                                                                    bool presentFullScreen) {
  auto item = itemWithIdentifierStoryBoardName(identifier, std::move(storyBoardName));
  item->presentFullScreen_ = presentFullScreen;
  // This must follow the call above, which has already turned the indicator on. With
  // presentFullScreen true, as for inviting students, the indicator ends up off; with false it
  // stays on.
  item->showsDisclosureIndicator_ = !presentFullScreen;
  return item;
}

// The request is only stored on the item; nothing is sent here, and no member is bound to it.
MXKActionItem::Ref MXKActionItem::itemWithIdentifierRequest(std::string_view identifier,
                                                            std::shared_ptr<KXTTaskRequest> request) {
  auto item = itemWithIdentifier(identifier);
  item->request_ = std::move(request);
  return item;
}

// The action is kept as a name, such as "addStudents"; this code does not call it.
MXKActionItem::Ref MXKActionItem::itemWithIdentifierAction(std::string_view identifier, std::string action) {
  auto item = itemWithIdentifier(identifier);
  item->action_ = std::move(action);
  return item;
}

MXKActionItem::Ref MXKActionItem::inviteStudentsItem() {
  return itemWithIdentifierStoryBoardNamePresentFullScreen(MXKActionIdentifierInviteStudents,
                                                           "LSStudentInvitationView", true);
}
MXKActionItem::Ref MXKActionItem::addStudentsItem() {
  return itemWithIdentifierAction(MXKActionIdentifierAddStudents, "addStudents");
}
MXKActionItem::Ref MXKActionItem::removeStudentsItem() { return itemWithIdentifier(MXKActionIdentifierRemove); }
MXKActionItem::Ref MXKActionItem::assignItem() {
  return itemWithIdentifierStoryBoardName(MXKActionIdentifierAssign, "LSAssignFlow");
}

// Requires a course identifier, whose group ID is read straight after the assertion. The ID is
// converted to a signed 64-bit integer for the request.
MXKActionItem::Ref MXKActionItem::unassignItemWithCourseIdentifier(const FWFControlGroupIdentifierRef& courseIdentifier) {
  PF_ASSERT(courseIdentifier != nullptr, "Invalid parameter not satisfying: %@", "courseIdentifier");
  auto request = std::make_shared<MXKUnassignUserRequest>();
  request->setGroupID(static_cast<std::int64_t>(courseIdentifier->groupID()));
  return itemWithIdentifierRequest(MXKActionIdentifierUnassign, request);
}

// Makes the hide operation for a single member; the hide batch calls it for each one. The pair is
// built before the check because both outcomes carry it.
std::shared_ptr<KXTRemoteTaskOperation> MXKActionItem::hideOperationForClassMemberRequestPerformer(
    const MXKClassMember& member, const Performer& performer) {
  auto hide = std::make_shared<LSKHideAppsRequest>();
  hide->setHandlesNotifications(true);
  auto pair = pairRequestForMember(member, hide);
  // Fails at once only when the member is online and lacks the hide bit. Capabilities 5 give 5 & 4
  // = 4, so the request goes to the performer; capabilities 3 give 0, so an online member gets the
  // unsupported error. An offline member goes to the performer whatever the bits say.
  if (!(member.deviceCapabilities() & kHideAppsCapability) && member.isOnline())
    return KXTRemoteTaskOperation::invalidRemoteTaskWithRequest(
        pair, MXKErrorWithCodeAndUserInfo(MXKErrorCodeHideUnsupported, nullptr));
  return performer->operationForRequest(pair);
}

// Members that cannot hide apps stay in the batch as invalid operations instead of being skipped,
// so the batch has one entry per non-null member for which an operation comes back.
MXKActionItem::Ref MXKActionItem::hideAppsItemWithClassMembersRequestPerformer(const Members& members,
                                                                               const Performer& performer) {
  PF_ASSERT(performer != nullptr, "Invalid parameter not satisfying: %@", "requestPerformer");
  return itemWithBatch(MXKActionIdentifierHide, batchOverMembers(members, [&](const MXKClassMember& member) {
                         return hideOperationForClassMemberRequestPerformer(member, performer);
                       }));
}

MXKActionItem::Ref MXKActionItem::openAppItem() {
  return itemWithIdentifierStoryBoardName(MXKActionIdentifierOpen, "LSOpenAppFlow");
}
// Same identifier as openAppItem, but with no storyboard name and so no disclosure indicator.
MXKActionItem::Ref MXKActionItem::openAppItemWithoutStoryboard() { return itemWithIdentifier(MXKActionIdentifierOpen); }
MXKActionItem::Ref MXKActionItem::navigateItem() {
  return itemWithIdentifierStoryBoardName(MXKActionIdentifierNavigate, "LSNavigateFlow");
}
MXKActionItem::Ref MXKActionItem::navigateItemWithoutStoryboard() {
  return itemWithIdentifier(MXKActionIdentifierNavigate);
}

// Settles each member in a fixed order: remote members fail for lack of proximity, members already
// locked succeed at once, and the rest go to the performer. Keep the remote check first, or a
// remote member with lock state 3 would be reported as a success.
MXKActionItem::Ref MXKActionItem::lockItemWithMentorixNameClassMembersRequestPerformer(
    const std::optional<std::string>& mentorixName, const Members& members, const Performer& performer) {
  PF_ASSERT(performer != nullptr, "Invalid parameter not satisfying: %@", "requestPerformer");
  return itemWithBatch(MXKActionIdentifierLock, batchOverMembers(members, [&](const MXKClassMember& member) {
                         // The lock request is built per member because it depends on the member's
                         // platform, so a mixed class cannot share one request.
                         auto lock = mxk_lockRequestWithMentorixNameTargetPlatform(
                             mentorixName, static_cast<long>(member.platform()));
                         auto pair = pairRequestForMember(member, lock);
                         // Out of reach first: a remote member already locked still cannot be locked from here.
                         if (member.isRemote()) return needsProximityTask(pair, "Locking requires proximity");
                         // Already in the wanted state: the member counts as done, with a null
                         // result object, and the performer is not asked for an operation.
                         if (member.lockState() == kLockedState)
                           return mxk_immediatelySucceedingOperationWithRequestResultObject(pair, nullptr);
                         return performer->operationForRequest(pair);
                       }));
}

// Carries one bare unlock request with no member attached; the variant below instead makes one
// paired request per member.
MXKActionItem::Ref MXKActionItem::unlockItem() {
  return itemWithIdentifierRequest(MXKActionIdentifierUnlock, std::make_shared<LSKUnlockRequest>());
}

// Unlike locking, this checks neither reach nor lock state: each non-null member's request goes to
// the performer.
MXKActionItem::Ref MXKActionItem::unlockItemWithClassMembersRequestPerformer(const Members& members,
                                                                             const Performer& performer) {
  PF_ASSERT(performer != nullptr, "Invalid parameter not satisfying: %@", "requestPerformer");
  return itemWithBatch(MXKActionIdentifierUnlock, batchOverMembers(members, [&](const MXKClassMember& member) {
                         return performer->operationForRequest(
                             pairRequestForMember(member, std::make_shared<LSKUnlockRequest>()));
                       }));
}

// Holds an action name and no request, whereas logOutItemNoPrompt holds the log-out request
// itself.
MXKActionItem::Ref MXKActionItem::logOutItemWithPrompt() {
  return itemWithIdentifierAction(MXKActionIdentifierLogOut, "showLogoutPrompt");
}
MXKActionItem::Ref MXKActionItem::logOutItemNoPrompt() {
  return itemWithIdentifierRequest(MXKActionIdentifierLogOut, std::make_shared<LSKLogOutUserRequest>());
}
MXKActionItem::Ref MXKActionItem::beamcastItem() {
  return itemWithIdentifierStoryBoardName(MXKActionIdentifierBeamcast, "LSBeamcastFlow");
}
// The item starts out selected, unlike those the other factories here return.
MXKActionItem::Ref MXKActionItem::stopBeamcastItem() {
  auto item = itemWithIdentifier(MXKActionIdentifierStopBeamcast);
  item->selected_ = true;
  return item;
}
MXKActionItem::Ref MXKActionItem::passwordItem() {
  return itemWithIdentifierStoryBoardName(MXKActionIdentifierResetPassword, "LSResetPasswordFlow");
}
MXKActionItem::Ref MXKActionItem::viewScreenItem() {
  return itemWithIdentifierAction(MXKActionIdentifierViewScreens, "viewScreen");
}
MXKActionItem::Ref MXKActionItem::screensDisplayModeItem() {
  auto item = itemWithIdentifier(MXKActionIdentifierDisplayMode);
  item->isSelectable_ = true;
  return item;
}
MXKActionItem::Ref MXKActionItem::studentImagesDisplayModeItem() { return screensDisplayModeItem(); }

// Muting is a set-volume request with volume 0.0. The order matches locking: remote members fail
// first, muted ones succeed without the performer, and the others are passed to it.
MXKActionItem::Ref MXKActionItem::muteItemWithClassMembersRequestPerformer(const Members& members,
                                                                           const Performer& performer) {
  PF_ASSERT(performer != nullptr, "Invalid parameter not satisfying: %@", "requestPerformer");
  return itemWithBatch(MXKActionIdentifierMute, batchOverMembers(members, [&](const MXKClassMember& member) {
                         auto pair = pairRequestForMember(member, std::make_shared<LSKSetVolumeRequest>(0.0));
                         if (member.isRemote()) return needsProximityTask(pair, "Muting requires proximity");
                         if (member.isMuted())
                           return mxk_immediatelySucceedingOperationWithRequestResultObject(pair, nullptr);
                         return performer->operationForRequest(pair);
                       }));
}

MXKActionItem::Ref MXKActionItem::sharingItem() {
  auto item = itemWithIdentifierAction(MXKActionIdentifierSharing, "sharing");
  item->showsDisclosureIndicator_ = true;
  return item;
}

// Starts from sharingItem and strips its action name and disclosure indicator, so the item carries
// the given batch in place of an action. The batch is stored as passed.
MXKActionItem::Ref MXKActionItem::shareItem(std::shared_ptr<KXTBatchRemoteTaskOperation> operation) {
  auto item = sharingItem();
  item->action_.reset();
  item->showsDisclosureIndicator_ = false;
  item->operation_ = std::move(operation);
  return item;
}

MXKActionItem::Ref MXKActionItem::moreItem() { return itemWithIdentifier(MXKActionIdentifierMore); }
MXKActionItem::Ref MXKActionItem::selectItem() { return itemWithIdentifier(MXKActionIdentifierSelect); }

// Invites members who are offline and have a vorelID; the others return null and so drop out of
// the batch. Of an online member, an offline one without the ID and an offline one with it, only
// the last gets an operation.
MXKActionItem::Ref MXKActionItem::connectItemWithClassMembersRequestPerformer(const Members& members,
                                                                              const Performer& performer) {
  PF_ASSERT(performer != nullptr, "Invalid parameter not satisfying: %@", "requestPerformer");
  // The return type is spelled out because the lambda returns both nullptr and a shared pointer,
  // from which the compiler could not deduce one type. The disconnect lambda needs it for the same
  // reason.
  return itemWithBatch(MXKActionIdentifierConnect,
                       batchOverMembers(members, [&](const MXKClassMember& member) -> std::shared_ptr<KXTRemoteTaskOperation> {
                         if (member.isOnline() || !member.vorelID()) return nullptr;
                         // The invitation names the student by ID and is passed to the performer
                         // without a pair wrapper.
                         auto invite = std::make_shared<MXKRemoteInviteRequest>();
                         invite->setStudentVorelID(member.vorelID());
                         return performer->operationForRequest(invite);
                       }));
}

// Covers remote members only and leaves the others out of the batch. The request addresses the
// device by its identifier, not through a pair.
MXKActionItem::Ref MXKActionItem::disconnectItemWithClassMembersRequestPerformer(const Members& members,
                                                                                 const Performer& performer) {
  PF_ASSERT(performer != nullptr, "Invalid parameter not satisfying: %@", "requestPerformer");
  return itemWithBatch(MXKActionIdentifierDisconnect,
                       batchOverMembers(members, [&](const MXKClassMember& member) -> std::shared_ptr<KXTRemoteTaskOperation> {
                         if (!member.isRemote()) return nullptr;
                         auto disconnect = std::make_shared<MXKDisconnectDeviceRequest>();
                         disconnect->setDeviceIdentifier(member.deviceIdentifier());
                         return performer->operationForRequest(disconnect);
                       }));
}

MXKActionItem::Ref MXKActionItem::endClassItem() {
  return itemWithIdentifierIsDestructive(MXKActionIdentifierEndClass, true);
}
MXKActionItem::Ref MXKActionItem::cancelItem() { return itemWithIdentifier(MXKActionIdentifierCancel); }

// Maps an identifier to a ready item, trying one exact comparison after another. Members and
// performer matter only to hide, lock, mute, connect and disconnect, which assert a non-null
// performer; mentorixName matters only to lock. Identifiers without a branch, such as Unassign,
// Share, More or Cancel, give null, so callers must check the result.
MXKActionItem::Ref MXKActionItem::itemWithIdentifierMentorixNameClassMembersRequestPerformer(
    std::string_view identifier, const std::optional<std::string>& mentorixName, const Members& members,
    const Performer& performer) {
  if (identifier == MXKActionIdentifierInviteStudents) return inviteStudentsItem();
  if (identifier == MXKActionIdentifierAddStudents) return addStudentsItem();
  if (identifier == MXKActionIdentifierAssign) return assignItem();
  if (identifier == MXKActionIdentifierHide) return hideAppsItemWithClassMembersRequestPerformer(members, performer);
  if (identifier == MXKActionIdentifierOpen) return openAppItem();
  if (identifier == MXKActionIdentifierNavigate) return navigateItem();
  if (identifier == MXKActionIdentifierLock)
    return lockItemWithMentorixNameClassMembersRequestPerformer(mentorixName, members, performer);
  // This is the member-free item: the members passed in are not used for unlocking here.
  if (identifier == MXKActionIdentifierUnlock) return unlockItem();
  // Log-out by identifier takes the variant without a prompt; the prompting item has to be
  // requested through its own factory.
  if (identifier == MXKActionIdentifierLogOut) return logOutItemNoPrompt();
  if (identifier == MXKActionIdentifierMute) return muteItemWithClassMembersRequestPerformer(members, performer);
  if (identifier == MXKActionIdentifierSelect) return selectItem();
  if (identifier == MXKActionIdentifierRemove) return removeStudentsItem();
  if (identifier == MXKActionIdentifierEndClass) return endClassItem();
  if (identifier == MXKActionIdentifierConnect) return connectItemWithClassMembersRequestPerformer(members, performer);
  if (identifier == MXKActionIdentifierDisconnect)
    return disconnectItemWithClassMembersRequestPerformer(members, performer);
  if (identifier == MXKActionIdentifierResetPassword) return passwordItem();
  if (identifier == MXKActionIdentifierBeamcast) return beamcastItem();
  if (identifier == MXKActionIdentifierViewScreens) return viewScreenItem();
  if (identifier == MXKActionIdentifierStopBeamcast) return stopBeamcastItem();
  return nullptr;
}

// Returns the condition twice, as predicate text and as a function, and the two must be changed
// together. Connect takes members who are offline and not authorizing, password reset takes anyone
// offline, and every other identifier, even an unrecognized one, takes members who are online and
// not authorizing. A member who is offline but authorizing therefore passes only the password
// filter.
MXKActionTargetFilter MXKActionItem::targetFilterPredicateForActionIdentifier(std::string_view identifier) {
  if (identifier == MXKActionIdentifierConnect)
    return {"isOnline == NO && isAuthorizing == NO",
            [](const MXKClassMember& member) { return !member.isOnline() && !member.isAuthorizing(); }};
  if (identifier == MXKActionIdentifierResetPassword)
    return {"isOnline == NO", [](const MXKClassMember& member) { return !member.isOnline(); }};
  return {"isOnline == YES && isAuthorizing == NO",
          [](const MXKClassMember& member) { return member.isOnline() && !member.isAuthorizing(); }};
}

// The delegate is held weakly: if it is gone, selecting does nothing. Locking it first keeps it
// alive for the length of the call, and the item passes itself along as a shared pointer.
void MXKActionItem::select() {
  if (auto delegate = delegate_.lock()) delegate->actionItemDidSelect(sharedAs<MXKActionItem>());
}

// Adds " batch" only when an operation is set, so an item from the member-based unlock factory
// shows it and one from unlockItem does not.
std::string MXKActionItem::description() const {
  return PFFormat("<MXKActionItem %@ \"%@\"%@>", identifier_, buttonTitle_, operation_ ? " batch" : "");
}
