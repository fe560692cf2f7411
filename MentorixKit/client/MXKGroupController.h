#pragma once
// One teacher-created group by identifier, fetched on creation, on a new
// identifier, on (re)connection, on resumption and on each groups-changed
// notification, with the operations that add or remove members. An edit
// shows at once (an optimistic copy); the daemon's next notification brings
// its stored state. "group" is observable. Main thread.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MentorixKit/catalog/MXKTeacherCreatedGroup.h"
#include "MentorixKit/client/MXKClassMember.h"
#include "MentorixKit/protocol/MXKRemoteObjectController.h"
#include "platform/foundation/PFObservable.h"

class KXTRemoteTaskOperation;

class MXKGroupController : public MXKRemoteObjectController, public PFObservable {
 public:
  static std::shared_ptr<MXKGroupController> initWithDaemonProxy(std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy);
  explicit MXKGroupController(std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy);

  const std::optional<std::string>& groupIdentifier() const { return groupIdentifier_; }
  void setGroupIdentifier(std::optional<std::string> identifier);
  const std::shared_ptr<MXKTeacherCreatedGroup>& group() const { return group_; }

  // Not started: the caller enqueues them. Null without a group.
  std::shared_ptr<KXTRemoteTaskOperation> operationToAddClassMembers(const std::vector<MXKClassMemberRef>& members);
  std::shared_ptr<KXTRemoteTaskOperation> operationToRemoveClassMembers(const std::vector<MXKClassMemberRef>& members);

  void daemonProxyDidConnect() override { fetch(); }
  void daemonProxyDidResumeNotifications() override { fetch(); }

  PFValue valueForKey(std::string_view key) const override;

 private:
  void start();
  void fetch();
  void setGroup(std::shared_ptr<MXKTeacherCreatedGroup> group);
  std::shared_ptr<KXTRemoteTaskOperation> operationToUpdateGroupWithStudentIdentifiers(std::vector<std::string> identifiers);

  std::optional<std::string> groupIdentifier_;
  std::shared_ptr<MXKTeacherCreatedGroup> group_;
  PFCancelableRef observation_;
};
