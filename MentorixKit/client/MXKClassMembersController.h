#pragma once
// The members of one class: one per student and device the daemon reports
// as paired, and one device-less member for a student without a device.
// Members are long-lived (view models observe them): a member keeps its
// object across updates, and members that leave go to a reuse pool (held
// weakly) from which a returning pair or student takes them back. It marks
// members whose given names clash and hands each member its student's shared
// links. "classMembers" is observable. Main thread.

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "MentorixKit/client/MXKClassMemberProviding.h"
#include "MentorixKit/client/MXKConnectedDevicesController.h"
#include "MentorixKit/client/MXKSharedLinksController.h"
#include "MentorixKit/client/MXKStudentsController.h"
#include "MentorixKit/protocol/MXKRemoteObjectController.h"
#include "platform/fleetwise/FWFControlGroupIdentifier.h"

class KXTOperation;

class MXKClassMembersController : public MXKRemoteObjectController,
                                  public PFObservable,
                                  public MXKClassMemberProviding {
 public:
  static std::shared_ptr<MXKClassMembersController> initWithDaemonProxyCourseIdentifier(
      std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy, FWFControlGroupIdentifierRef courseIdentifier);
  MXKClassMembersController(std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy,
                            FWFControlGroupIdentifierRef courseIdentifier);

  const FWFControlGroupIdentifierRef& courseIdentifier() const { return courseIdentifier_; }
  const std::shared_ptr<MXKStudentsController>& studentsController() const { return studentsController_; }
  const std::shared_ptr<MXKConnectedDevicesController>& connectedDevicesController() const {
    return connectedDevicesController_;
  }
  const std::shared_ptr<MXKSharedLinksController>& sharedLinksController() const { return sharedLinksController_; }
  const std::vector<MXKStudentDevicePairIdentifierRef>& studentDevicePairIdentifiers() const { return pairs_; }

  // In the order of the students controller's students.
  std::vector<MXKClassMemberRef> classMembers() const override { return members_; }
  MXKClassMemberRef classMemberForStudentDevicePairIdentifier(const MXKStudentDevicePairIdentifier& pair) const override;
  MXKClassMemberRef classMemberForDeviceIdentifier(const std::string& deviceIdentifier) const;
  // The number of pooled members still alive.
  std::size_t reusePoolCount() const;

  void daemonProxyDidConnect() override { fetchPairs(); }
  void daemonProxyDidResumeNotifications() override { fetchPairs(); }

  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;

 private:
  void start();
  void fetchPairs();
  void fetchPairsDidFinish(const std::shared_ptr<KXTOperation>& operation);
  void rebuildMembers();
  MXKClassMemberRef dequeueMemberForPair(const MXKStudentDevicePairIdentifierRef& pair);
  void devicesDidChange();
  void updateNameDisambiguation();
  void updateSharedLinks();

  // Pairs in the order they were pooled; members weakly.
  std::vector<std::pair<MXKStudentDevicePairIdentifierRef, std::weak_ptr<MXKClassMember>>> reusePool_;
  FWFControlGroupIdentifierRef courseIdentifier_;
  std::shared_ptr<MXKStudentsController> studentsController_;
  std::shared_ptr<MXKConnectedDevicesController> connectedDevicesController_;
  std::shared_ptr<MXKSharedLinksController> sharedLinksController_;
  std::vector<MXKStudentDevicePairIdentifierRef> pairs_;
  // Members by the string form of their pair, and by device identifier.
  std::map<std::string, MXKClassMemberRef> membersByPair_;
  std::map<std::string, MXKClassMemberRef> membersByDevice_;
  std::vector<MXKClassMemberRef> members_;
  std::vector<PFCancelableRef> observations_;
};
