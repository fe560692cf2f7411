#pragma once
// The teacher-created groups of a class, fetched on creation, on
// (re)connection, on resumption and on each groups-changed notification.
// A refetched group equal to a held one updates the held object in place
// (its observers see the change); "groups" is announced only when some
// group was added, removed or changed. Main thread.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/catalog/MXKTeacherCreatedGroup.h"
#include "MentorixKit/protocol/MXKRemoteObjectController.h"
#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFObservable.h"

class MXKGroupsController : public MXKRemoteObjectController, public PFObservable {
 public:
  static std::shared_ptr<MXKGroupsController> initWithDaemonProxyCourseIdentifier(
      std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy, FWFControlGroupIdentifierRef courseIdentifier);
  MXKGroupsController(std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy, FWFControlGroupIdentifierRef courseIdentifier);

  const FWFControlGroupIdentifierRef& courseIdentifier() const { return courseIdentifier_; }
  std::vector<std::shared_ptr<MXKTeacherCreatedGroup>> groups() const;
  std::shared_ptr<MXKTeacherCreatedGroup> groupWithIdentifier(const std::string& identifier) const;

  void daemonProxyDidConnect() override { fetch(); }
  void daemonProxyDidResumeNotifications() override { fetch(); }

  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;

 private:
  void start();
  void fetch();
  void applyFetchedGroups(const std::map<std::string, std::shared_ptr<MXKTeacherCreatedGroup>>& fetched);

  FWFControlGroupIdentifierRef courseIdentifier_;
  std::map<std::string, std::shared_ptr<MXKTeacherCreatedGroup>> groupsByIdentifier_;
  PFCancelableRef observation_;
};
