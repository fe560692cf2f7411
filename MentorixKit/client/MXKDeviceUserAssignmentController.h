#pragma once
// Assigns the shared tablets of a cart to the students of a class who need a
// device, each preferably on the tablet they used most recently, as one
// batch: every tablet is asked for the last logins of the students
// concerned; once all have answered, students are paired with tablets (most
// recent login first, then the rest in name order) and each paired tablet
// is sent an assign-user request for its student. A tablet left without a
// student, one whose fetch failed, and one paired with a remote student
// (error 47, "Assigning requires proximity") have their assign task
// cancelled. The controller object itself is the pairing calculator.

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "MentorixKit/client/MXKClassMember.h"
#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFDate.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFOperationQueue.h"
#include "platform/foundation/PFValue.h"
#include "platform/kestrix/KXTBatchRemoteTaskOperation.h"

class MXKMentorixDaemonProxy;
class PFOperation;

class MXKDeviceUserAssignmentController : public PFObject {
 public:
  // One tablet of the chosen device group.
  struct Tablet {
    std::string identifier;
    std::optional<std::string> name;
  };
  // One account's last login on one tablet.
  struct LoginRecord {
    std::string deviceIdentifier;
    std::string vorelID;
    PFDate date;
  };

  // The job's batch (assign tasks, then fetch tasks), not started; the
  // pairing and the closing operations (which cancel `browseOperation` once
  // the batch ends) are on `localQueue` already. Main thread.
  static std::shared_ptr<KXTBatchRemoteTaskOperation> operationForAssigningDevicesToClassMembersCourseIdentifierBrowseOperationDaemonProxyLocalQueue(
      const std::vector<Tablet>& devices, const std::vector<MXKClassMemberRef>& classMembers,
      const FWFControlGroupIdentifierRef& courseIdentifier, const std::shared_ptr<PFOperation>& browseOperation,
      const std::shared_ptr<MXKMentorixDaemonProxy>& daemonProxy, const std::shared_ptr<PFOperationQueue>& localQueue);

  // The accounts to place.
  explicit MXKDeviceUserAssignmentController(std::set<std::string> targetVorelIDs);

  // One tablet's answer: account name to last login date (other values are
  // skipped). The identifier is required; the name may be missing.
  void setLastLoginDatesForDeviceWithIdentifierDeviceName(const PFValue::Dictionary& lastLoginDates,
                                                          const std::string& deviceIdentifier,
                                                          const std::optional<std::string>& deviceName);

  // Account name to tablet identifier; each tablet at most once.
  std::map<std::string, std::string> preferredDeviceIdentifiersByVorelID() const;

  const std::vector<LoginRecord>& loginRecords() const { return loginRecords_; }

 private:
  std::set<std::string> targetVorelIDs_;
  std::set<std::string> targetDevices_;
  std::vector<LoginRecord> loginRecords_;
  std::map<std::string, std::optional<std::string>> deviceNamesByIdentifier_;
};
