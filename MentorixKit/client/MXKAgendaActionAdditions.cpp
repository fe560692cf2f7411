#include "MentorixKit/client/MXKAgendaActionAdditions.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "MentorixKit/agenda_model/MXKBeamcastAgendaAction.h"
#include "MentorixKit/agenda_model/MXKNavigateAgendaAction.h"
#include "MentorixKit/agenda_model/MXKOpenAppAgendaAction.h"
#include "MentorixKit/agenda_model/MXKShareAgendaAction.h"
#include "MentorixKit/agenda_model/MXKTargetGroupAgendaActions.h"
#include "MentorixKit/classsession/MXKClientCapabilities.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/core/storage/MXKSecureCodingCopy.h"
#include "MentorixKit/protocol/MXKDeviceRequestWrappers.h"
#include "MentorixKit/protocol/MXKTaskRequestAdditions.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFLocalizedString.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/PFUserActivity.h"
#include "platform/gradekit/GKTUserActivity.h"
#include "platform/kestrix/KXTBatchRemoteTaskOperation.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/values/LSKDevicePlatform.h"
#include "platform/lessonarykit/requests/LSKOpenAppRequest.h"
#include "platform/lessonarykit/requests/LSKOpenURLRequest.h"

PF_LOCALIZED_TABLE("Localizable", {
    // Error message shown for devices that are remote and do not support locking
    {"Locking requires proximity", "Locking requires proximity"},
    // Warning message to teachers informing them they cannot lock to an app for a given class member
    {"Varnix does not support locking to apps", "Varnix does not support locking to apps"},
});

namespace mxk_agenda_action_items {

using Members = std::vector<MXKClassMemberRef>;
using RemoteOperations = std::vector<std::shared_ptr<KXTRemoteTaskOperation>>;

constexpr long kLockInAppUnsupportedWarning = 2;
constexpr long kLockInAppNeedsProximityWarning = 3;

// The action item factories take the request handler of the client; the
// requirements carry the app's daemon proxy under the framework's protocol.
class PerformerAdapter : public MXKRequestHandler {
 public:
  explicit PerformerAdapter(std::shared_ptr<LSKRequestPerformingProtocol> performer)
      : performer_(std::move(performer)) {}
  std::shared_ptr<KXTRemoteTaskOperation> operationForRequest(const std::shared_ptr<KXTTaskRequest>& request) override {
    return performer_->operationForRequest(request);
  }

 private:
  std::shared_ptr<LSKRequestPerformingProtocol> performer_;
};

std::shared_ptr<MXKRequestHandler> handlerOf(const MXKAgendaActionItemRequirements& requirements) {
  PF_ASSERT(requirements.requestPerformer() != nullptr, "Invalid parameter not satisfying: %@", "requestPerformer");
  return std::make_shared<PerformerAdapter>(requirements.requestPerformer());
}

// Online and not authorizing, in order; every given member when none is.
Members readyMembers(const Members& members) {
  Members ready;
  for (const auto& member : members)
    if (member && member->isOnline() && !member->isAuthorizing()) ready.push_back(member);
  return ready.empty() ? members : ready;
}

std::shared_ptr<MXKStudentDevicePairRequest> pairRequestFor(const MXKClassMember& member,
                                                            std::shared_ptr<KXTTaskRequest> request) {
  auto pair = std::make_shared<MXKStudentDevicePairRequest>();
  pair->setStudentDevicePairIdentifier(member.studentDevicePairIdentifier());
  pair->setRemoteRequest(std::move(request));
  return pair;
}

// The lock into the opened app, where this member can have it: a member out
// of reach or whose device cannot be locked into an app gets the app opened
// without the lock, with the reason as the request's custom error. An
// offline member keeps the request as it is (nothing is known of its device).
template <class LockInAppConfigurableRequest>
void sanitizeLockInAppFor(LockInAppConfigurableRequest& request, const MXKClassMember& member) {
  if (!request.lockInApp() || !member.isOnline()) return;
  PFErrorRef warning;
  if (member.isRemote()) {
    warning = MXKWarningAndUserInfo(
        kLockInAppNeedsProximityWarning,
        {{PFLocalizedDescriptionKey, PFValue(PFLocalizedString("Locking requires proximity", "Localizable"))}});
  } else if (member.deviceCapabilities() & MXKClientCapabilityLockInApp) {
    return;
  } else if (member.platform() == LSKDevicePlatformVarnix) {
    warning = MXKWarningAndUserInfo(
        kLockInAppUnsupportedWarning,
        {{PFLocalizedDescriptionKey,
          PFValue(PFLocalizedString("Varnix does not support locking to apps", "Localizable"))}});
  } else {
    warning = MXKWarningWithCodeAndUserInfo(kLockInAppUnsupportedWarning, nullptr);
  }
  setMxk_customError(request, warning);
  request.setLockInApp(false);
}

std::shared_ptr<LSKOpenAppRequest> openAppRequestOf(const MXKOpenAppAgendaAction& action) {
  auto request = std::make_shared<LSKOpenAppRequest>();
  request->setBundleIdentifier(action.applicationBundleIdentifier());
  request->setLockInApp(action.lockInApp());
  request->setHandlesNotifications(true);
  return request;
}

MXKActionItem::Ref openAppItemFor(const MXKOpenAppAgendaAction& action,
                                  const MXKAgendaActionItemRequirements& requirements) {
  auto item = MXKActionItem::openAppItemWithoutStoryboard();
  auto performer = handlerOf(requirements);
  Members chosen;
  for (const auto& member : requirements.classMembers())
    if (member && member->isOnline() && !member->isAuthorizing() && member->platform() == action.platform())
      chosen.push_back(member);
  if (chosen.empty()) chosen = requirements.classMembers();
  RemoteOperations operations;
  for (const auto& member : chosen) {
    if (!member) continue;
    auto request = openAppRequestOf(action);
    sanitizeLockInAppFor(*request, *member);
    // The daemon proxy always answers; a performer that does not leaves the member out.
    if (auto operation = performer->operationForRequest(pairRequestFor(*member, request)))
      operations.push_back(std::move(operation));
  }
  item->setOperation(std::make_shared<KXTBatchRemoteTaskOperation>(std::move(operations)));
  return item;
}

// The serialisation of one navigate action's activity, answered once: by the
// serialiser on the main thread, or by the time-out. Whichever comes second
// finds the wait over and does nothing.
struct ActivityWait {
  std::shared_ptr<LSKOpenAppRequest> request;
  std::function<void(std::shared_ptr<KXTTaskRequest>)> completion;
  PFCancelableRef timeout;
  bool over = false;

  void finish(std::shared_ptr<KXTTaskRequest> answer) {
    over = true;
    if (timeout) timeout->cancel();
    timeout = nullptr;
    auto done = std::move(completion);
    completion = nullptr;
    done(std::move(answer));
  }
};

// The request of a navigate action: an open-URL request for a link, else an
// open-app request at the action's place inside the app. Answers on a later
// turn of the main loop.
void navigateRequestOf(const MXKNavigateAgendaAction& action,
                       std::function<void(std::shared_ptr<KXTTaskRequest>)> completion) {
  if (action.URL()) {
    auto request = std::make_shared<LSKOpenURLRequest>();
    request->setURL(action.URL());
    request->setLockInApp(action.lockInApp());
    request->setURLDisplayName(action.itemName());
    request->setHandlingBundleIdentifiers(action.handlingBundleIdentifiers());
    PFRunLoop::main().performBlock(
        [request, completion = std::move(completion)]() { completion(std::move(request)); });
    return;
  }
  auto request = std::make_shared<LSKOpenAppRequest>();
  std::optional<std::string> handler;
  if (!action.handlingBundleIdentifiers().empty()) handler = action.handlingBundleIdentifiers().front();
  request->setBundleIdentifier(handler);
  request->setActivityType(handler);
  request->setLockInApp(action.lockInApp());

  PFUserActivity activity(GKTUserActivityActionType);
  PFValue::Array path;
  for (const auto& identifier : action.gradekitContextPath()) path.push_back(PFValue(identifier));
  activity.setUserInfo({{GKTUserActivityItemIdentifier, PFValue(std::move(path))}});

  auto wait = std::make_shared<ActivityWait>();
  wait->request = request;
  wait->completion = std::move(completion);
  wait->timeout = PFRunLoop::main().scheduleTimer(MXKAgendaActivitySerializationTimeout, [wait]() {
    if (wait->over) return;
    mxk_lessonaryGeneral().error("Timed out serializing activity; opening the app without it");
    wait->finish(wait->request);
  });
  activity.createUserActivityDataWithOptionsCompletionHandler(
      {}, [wait](std::optional<PFData> data, PFErrorRef error) {
        // The serialiser may answer on any thread; the request is only ever
        // touched on the main thread, and only while the wait is not over.
        PFRunLoop::main().performBlock([wait, data = std::move(data), error]() {
          if (wait->over) {
            mxk_lessonaryGeneral().debug("Dropping a late activity serialization");
            return;
          }
          if (error) {
            mxk_lessonaryGeneral().error("Unable to serialize activity: %{public}s", error->localizedDescription());
            wait->finish(nullptr);
            return;
          }
          wait->request->setActivityData(data);
          wait->finish(wait->request);
        });
      });
}

MXKActionItem::Ref navigateItemWithRequest(const std::shared_ptr<KXTTaskRequest>& request,
                                           const MXKAgendaActionItemRequirements& requirements) {
  auto item = MXKActionItem::navigateItemWithoutStoryboard();
  auto performer = handlerOf(requirements);
  request->setHandlesNotifications(true);
  RemoteOperations operations;
  for (const auto& member : readyMembers(requirements.classMembers())) {
    if (!member) continue;
    auto copy = mxk_secureCodedCopy(request);
    if (!copy.ok()) {
      mxk_lessonaryGeneral().error("Unable to copy the navigate request for %{public}@: %{public}@", member,
                                   copy.error());
      continue;
    }
    auto memberRequest = copy.value();
    if (auto openURL = std::dynamic_pointer_cast<LSKOpenURLRequest>(memberRequest)) {
      sanitizeLockInAppFor(*openURL, *member);
    } else if (auto openApp = std::dynamic_pointer_cast<LSKOpenAppRequest>(memberRequest)) {
      sanitizeLockInAppFor(*openApp, *member);
    }
    if (auto operation = performer->operationForRequest(pairRequestFor(*member, memberRequest)))
      operations.push_back(std::move(operation));
  }
  item->setOperation(std::make_shared<KXTBatchRemoteTaskOperation>(std::move(operations)));
  return item;
}

MXKActionItem::Ref shareItemFor(const MXKShareAgendaAction& action,
                                const MXKAgendaActionItemRequirements& requirements) {
  std::vector<PFURL> URLs;
  for (const auto& asset : action.assets()) {
    if (!asset || !asset->bookmarkURL()) continue;
    PFErrorRef ignored;
    if (auto url = asset->bookmarkURL()->URLWithError(&ignored)) URLs.push_back(std::move(*url));
  }
  // Sharing takes at least one file.
  if (URLs.empty() || !requirements.mxkRequestPerformer()) return nullptr;
  auto operation =
      requirements.mxkRequestPerformer()->operationToShareURLsExtendingSandboxToClassMembersWithCourseIdentifier(
          URLs, true, requirements.classMembers(), requirements.courseIdentifier());
  if (!operation) return nullptr;
  return MXKActionItem::shareItem(std::move(operation));
}

// The item of every kind whose item is known at once.
MXKActionItem::Ref immediateItemFor(const MXKAgendaAction& action, const MXKAgendaActionItemRequirements& requirements) {
  const auto& members = requirements.classMembers();
  std::optional<std::string> teacher;
  if (!requirements.mentorixName().empty()) teacher = requirements.mentorixName();
  if (dynamic_cast<const MXKConnectAgendaAction*>(&action))
    return MXKActionItem::connectItemWithClassMembersRequestPerformer(members, handlerOf(requirements));
  if (dynamic_cast<const MXKDisconnectAgendaAction*>(&action))
    return MXKActionItem::disconnectItemWithClassMembersRequestPerformer(readyMembers(members), handlerOf(requirements));
  if (auto* open = dynamic_cast<const MXKOpenAppAgendaAction*>(&action)) return openAppItemFor(*open, requirements);
  if (dynamic_cast<const MXKLockAgendaAction*>(&action))
    return MXKActionItem::lockItemWithMentorixNameClassMembersRequestPerformer(teacher, readyMembers(members),
                                                                              handlerOf(requirements));
  if (dynamic_cast<const MXKUnlockAgendaAction*>(&action))
    return MXKActionItem::unlockItemWithClassMembersRequestPerformer(readyMembers(members), handlerOf(requirements));
  if (dynamic_cast<const MXKMuteAgendaAction*>(&action))
    return MXKActionItem::muteItemWithClassMembersRequestPerformer(readyMembers(members), handlerOf(requirements));
  if (dynamic_cast<const MXKHideAgendaAction*>(&action))
    return MXKActionItem::hideAppsItemWithClassMembersRequestPerformer(readyMembers(members), handlerOf(requirements));
  if (auto* share = dynamic_cast<const MXKShareAgendaAction*>(&action)) return shareItemFor(*share, requirements);
  // Screen casting and kinds without a class of their own have no item.
  return nullptr;
}

}  // namespace mxk_agenda_action_items

void mxk_actionItemFor(const MXKAgendaAction& action, const MXKAgendaActionItemRequirements& requirements,
                       MXKAgendaActionItemCompletion completion) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(completion != nullptr);
  namespace items = mxk_agenda_action_items;
  if (auto* navigate = dynamic_cast<const MXKNavigateAgendaAction*>(&action)) {
    // Checked now, so a missing performer fails at the caller, not a turn later.
    (void)items::handlerOf(requirements);
    items::navigateRequestOf(*navigate, [requirements, completion = std::move(completion)](
                                            std::shared_ptr<KXTTaskRequest> request) {
      completion(request ? items::navigateItemWithRequest(request, requirements) : nullptr);
    });
    return;
  }
  auto item = items::immediateItemFor(action, requirements);
  PFRunLoop::main().performBlock([item = std::move(item), completion = std::move(completion)]() { completion(item); });
}

void mxk_request(const MXKAgendaAction& action, MXKAgendaActionRequestCompletion completion) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(completion != nullptr);
  namespace items = mxk_agenda_action_items;
  if (auto* navigate = dynamic_cast<const MXKNavigateAgendaAction*>(&action)) {
    items::navigateRequestOf(*navigate, std::move(completion));
    return;
  }
  std::shared_ptr<KXTTaskRequest> request;
  if (auto* open = dynamic_cast<const MXKOpenAppAgendaAction*>(&action)) request = items::openAppRequestOf(*open);
  PFRunLoop::main().performBlock(
      [request = std::move(request), completion = std::move(completion)]() { completion(request); });
}
