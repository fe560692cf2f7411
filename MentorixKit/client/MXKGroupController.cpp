/*
 * Holds one group and replaces it with whatever the daemon returns for the followed identifier.
 * The triggers lead to fetch(), whose answer goes through setGroup(), the one place where group_
 * changes and observers are told. An edit takes a shorter path: a changed copy of the group goes
 * through setGroup() at once and also into an update request, which has no effect on the daemon
 * until the caller enqueues the returned operation.
 */
#include "MentorixKit/client/MXKGroupController.h"

#include <algorithm>
#include <set>

#include "MentorixKit/catalog/MXKStudentResultPayloads.h"
#include "MentorixKit/classsession/MXKLessonaryManagerNotifierDelegate.h"
#include "MentorixKit/client/MXKControllerFetching.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/protocol/MXKStudentRequests.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFNotificationCenter.h"

std::shared_ptr<MXKGroupController> MXKGroupController::initWithDaemonProxy(std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy) {
  auto controller = std::make_shared<MXKGroupController>(std::move(daemonProxy));
  controller->start();
  return controller;
}

MXKGroupController::MXKGroupController(std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy)
    : MXKRemoteObjectController(std::move(daemonProxy)) {}

void MXKGroupController::start() {
  auto weakSelf = weakAs<MXKGroupController>();
  // The controller holds the observation, so the block holds the controller weakly; a strong
  // capture would let the two keep each other alive.
  observation_ = PFNotificationCenter::defaultCenter().addObserverForName(
      MXKGroupsDidChangeNotificationName, daemonProxy(), nullptr, [weakSelf](const PFNotification&) {
        if (auto self = weakSelf.lock()) self->fetch();
      });
  fetch();
}

// Until the answer for a new identifier arrives, group() still returns the previous group; with no
// identifier it becomes null at once, without a request.
void MXKGroupController::setGroupIdentifier(std::optional<std::string> identifier) {
  PF_ASSERT_MAIN_THREAD();
  groupIdentifier_ = std::move(identifier);
  fetch();
}

void MXKGroupController::fetch() {
  PF_ASSERT_MAIN_THREAD();
  if (!groupIdentifier_) {
    setGroup(nullptr);
    return;
  }
  auto request = std::make_shared<MXKFetchStudentGroupsRequest>();
  request->setGroupIdentifiers(std::vector<std::string>{*groupIdentifier_});
  // Copied by value because groupIdentifier_ may change while the request is under way: after a
  // switch from "A" to "B", the late answer for "A" no longer matches and is dropped.
  auto asked = *groupIdentifier_;
  mxk_sendControllerRequest<MXKGroupController>(
      *this, request, [asked](MXKGroupController& self, const std::shared_ptr<KXTOperation>& operation) {
        // A failed fetch leaves the group last shown in place.
        if (auto error = operation->error()) {
          mxk_lessonaryGeneral().info("%{public}@: Failed to fetch group: %{public}@", self.description(),
                                      error->verboseDescription());
          return;
        }
        // An answer for a group no longer followed would show the wrong one.
        if (self.groupIdentifier_ != asked) return;
        auto result = std::dynamic_pointer_cast<MXKFetchStudentGroupsResultObject>(operation->resultObject());
        // Stays null when the answer lacks the group, so a group the daemon no longer returns is
        // cleared here too.
        std::shared_ptr<MXKTeacherCreatedGroup> group;
        if (result && result->groupsByIdentifier())
          if (auto it = result->groupsByIdentifier()->find(asked); it != result->groupsByIdentifier()->end())
            group = it->second;
        self.setGroup(std::move(group));
      });
}

void MXKGroupController::setGroup(std::shared_ptr<MXKTeacherCreatedGroup> group) {
  // Compares pointers, not contents: a different object with equal contents is still announced.
  if (group == group_) return;
  setValueAnnouncing("group", group_, std::move(group));
}

std::shared_ptr<KXTRemoteTaskOperation> MXKGroupController::operationToUpdateGroupWithStudentIdentifiers(
    std::vector<std::string> identifiers) {
  PF_ASSERT_MAIN_THREAD();
  if (!group_) return nullptr;
  // Editing group_ itself would leave the pointer unchanged, and setGroup() would then return
  // without telling observers.
  auto copy = std::static_pointer_cast<MXKTeacherCreatedGroup>(group_->copy());
  copy->setStudentIdentifiers(identifiers);
  auto request = std::make_shared<MXKUpdateStudentGroupRequest>();
  request->setGroup(copy);
  setGroup(copy);
  return daemonProxy()->operationForRequest(request);
}

std::shared_ptr<KXTRemoteTaskOperation> MXKGroupController::operationToAddClassMembers(
    const std::vector<MXKClassMemberRef>& members) {
  if (!group_) return nullptr;
  auto identifiers = group_->studentIdentifiers();
  for (const auto& member : members)
    if (member) identifiers.push_back(member->studentIdentifier());
  return operationToUpdateGroupWithStudentIdentifiers(std::move(identifiers));
}

std::shared_ptr<KXTRemoteTaskOperation> MXKGroupController::operationToRemoveClassMembers(
    const std::vector<MXKClassMemberRef>& members) {
  if (!group_) return nullptr;
  // Identifiers that are not in the group are ignored and the rest keep their order: removing b
  // and x from a, b, c leaves a, c.
  std::set<std::string> removed;
  for (const auto& member : members)
    if (member) removed.insert(member->studentIdentifier());
  auto identifiers = group_->studentIdentifiers();
  std::erase_if(identifiers, [&](const std::string& identifier) { return removed.count(identifier) > 0; });
  return operationToUpdateGroupWithStudentIdentifiers(std::move(identifiers));
}

PFValue MXKGroupController::valueForKey(std::string_view key) const {
  // Observers get the identifier, not the object, so the value is the same before and after a
  // membership edit; they read group() for the members.
  if (key == "group") return group_ ? PFValue(group_->groupIdentifier()) : PFValue();
  return PFObservable::valueForKey(key);
}
