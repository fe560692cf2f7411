// Building the new action of a slot: every change is a new object of the
// agenda model with the identifier of the action it replaces, made from the
// values given and, for those not given, from the slot's current action.
#include "LessonaryViewModelKit/agenda_actions/actions/LVMAgendaActionViewModel.h"

#include "MentorixKit/agenda_model/MXKBeamcastAgendaAction.h"
#include "MentorixKit/agenda_model/MXKNavigateAgendaAction.h"
#include "MentorixKit/agenda_model/MXKOpenAppAgendaAction.h"
#include "MentorixKit/agenda_model/MXKShareAgendaAction.h"
#include "MentorixKit/agenda_model/MXKTargetGroupAgendaActions.h"
#include "MentorixKit/agenda_model/MXKUnknownAgendaAction.h"
#include "platform/foundation/PFUUID.h"

namespace {

using Changes = LVMAgendaActionViewModel::ActionChanges;

// The current action's editable copy when it is of the kind's class (so what
// is not set below passes over), else a new one.
template <class Mutable>
std::shared_ptr<Mutable> editable(const MXKAgendaActionRef& current, const std::string& identifier) {
  if (current)
    if (auto copy = std::dynamic_pointer_cast<Mutable>(current->mutableCopy())) return copy;
  return std::make_shared<Mutable>(identifier);
}

template <class Mutable>
std::shared_ptr<Mutable> withTargetGroup(const MXKAgendaActionRef& current, const std::string& identifier,
                                         const Changes& changes) {
  auto action = editable<Mutable>(current, identifier);
  if (changes.groupIdentifier && changes.groupName)
    action->setTargetGroup(std::make_shared<MXKAgendaActionTargetGroupDescriptor>(
        LVMAgendaActionViewModel::targetGroupTypeFor(*changes.groupIdentifier), *changes.groupIdentifier,
        *changes.groupName));
  return action;
}

std::shared_ptr<MXKAgendaAction> openApp(const MXKAgendaActionRef& current, const std::string& identifier,
                                         const Changes& changes) {
  auto action = withTargetGroup<MXKMutableOpenAppAgendaAction>(current, identifier, changes);
  if (changes.lockInApp) action->setLockInApp(*changes.lockInApp);
  if (const auto& app = changes.openAppMetadata) {
    action->setApplicationBundleIdentifier(app->bundleId);
    action->setApplicationName(app->name);
    action->setPlatform(app->platform);
  }
  return action;
}

std::shared_ptr<MXKAgendaAction> navigate(const MXKAgendaActionRef& current, const std::string& identifier,
                                          const Changes& changes) {
  auto action = withTargetGroup<MXKMutableNavigateAgendaAction>(current, identifier, changes);
  if (changes.lockInApp) action->setLockInApp(*changes.lockInApp);
  if (const auto& place = changes.navigableAppMetadata) {
    action->setItemName(place->itemName);
    action->setBookName(place->bookName);
    action->setApplicationName(place->appName);
    action->setHandlingBundleIdentifiers(place->handlingBundleIDs);
    if (place->url) action->setURL(place->url);
    if (place->gradekitContextPath) action->setGradekitContextPath(*place->gradekitContextPath);
  }
  return action;
}

std::shared_ptr<MXKAgendaAction> share(const MXKAgendaActionRef& current, const std::string& identifier,
                                       const Changes& changes) {
  auto action = withTargetGroup<MXKMutableShareAgendaAction>(current, identifier, changes);
  if (changes.shareAssets) action->setAssets(*changes.shareAssets);
  return action;
}

std::shared_ptr<MXKAgendaAction> build(std::uint64_t kind, const MXKAgendaActionRef& current,
                                       const std::string& identifier, const Changes& changes) {
  switch (kind) {
    case MXKAgendaActionTypeConnect:
      return withTargetGroup<MXKMutableConnectAgendaAction>(current, identifier, changes);
    case MXKAgendaActionTypeDisconnect:
      return withTargetGroup<MXKMutableDisconnectAgendaAction>(current, identifier, changes);
    case MXKAgendaActionTypeOpenApp:
      return openApp(current, identifier, changes);
    case MXKAgendaActionTypeNavigate:
      return navigate(current, identifier, changes);
    case MXKAgendaActionTypeLock:
      return withTargetGroup<MXKMutableLockAgendaAction>(current, identifier, changes);
    case MXKAgendaActionTypeUnlock:
      return withTargetGroup<MXKMutableUnlockAgendaAction>(current, identifier, changes);
    case MXKAgendaActionTypeMute:
      return withTargetGroup<MXKMutableMuteAgendaAction>(current, identifier, changes);
    case MXKAgendaActionTypeHide:
      return withTargetGroup<MXKMutableHideAgendaAction>(current, identifier, changes);
    case MXKAgendaActionTypeShare:
      return share(current, identifier, changes);
    // A screen cast carries only its identifier.
    case MXKAgendaActionTypeBeamcast:
      return std::make_shared<MXKBeamcastAgendaAction>(identifier);
    default:
      return std::make_shared<MXKUnknownAgendaAction>(identifier);
  }
}

}  // namespace

void LVMAgendaActionViewModel::createOrUpdateAction(std::optional<std::uint64_t> kind, ActionChanges changes) {
  if (!kind) return;
  const std::string identifier = action_ ? action_->identifier() : PFUUID::UUID().UUIDString();
  if (action_) {
    const auto* current = action_.get();
    if (!changes.lockInApp) changes.lockInApp = lockInAppFor(current);
    // The app is not filled in from the current action: its copy keeps its
    // own app, and the looked-up record (which prefers the tablet app of an
    // identifier) would turn a desktop action into a tablet one.
    if (!changes.navigableAppMetadata) changes.navigableAppMetadata = navigableAppMetadataFor(current);
    if (auto descriptor = targetGroupDescriptorFor(current)) {
      if (!changes.groupIdentifier) changes.groupIdentifier = descriptor->groupIdentifier();
      if (!changes.groupName) changes.groupName = descriptor->groupName();
    }
  }
  MXKAgendaActionRef built = build(*kind, action_, identifier, changes);
  auto delegate = this->delegate();
  if (action_) {
    action_ = built;
    if (delegate) delegate->actionChanged(*this, built);
  } else if (delegate) {
    delegate->actionAdded(*this, built);
  }
}
