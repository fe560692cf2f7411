#pragma once
// The student records of a course, or of a chosen list of students, kept
// current from the daemon: fetched on creation, on (re)connection, after
// suppressed notifications and whenever courses or students change. A newer
// fetch cancels the one in flight, so an older answer never overwrites a
// newer one. "students" is observable. Main thread.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/protocol/MXKPayloadProperty.h"
#include "MentorixKit/protocol/MXKRemoteObjectController.h"
#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFObservable.h"

class KXTOperation;
class KXTRemoteTaskOperation;

class MXKStudentsController : public MXKRemoteObjectController, public PFObservable {
 public:
  // No student identifiers: every student of the course.
  static std::shared_ptr<MXKStudentsController> initWithDaemonProxyCourseIdentifierStudentIdentifiers(
      std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy, FWFControlGroupIdentifierRef courseIdentifier,
      MXKStringList studentIdentifiers);
  // No course and an empty list: nothing until identifiers are set.
  static std::shared_ptr<MXKStudentsController> initWithDaemonProxy(std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy);

  MXKStudentsController(std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy, FWFControlGroupIdentifierRef courseIdentifier,
                        MXKStringList studentIdentifiers);
  ~MXKStudentsController() override;

  const FWFControlGroupIdentifierRef& courseIdentifier() const { return courseIdentifier_; }
  const MXKStringList& studentIdentifiers() const { return studentIdentifiers_; }
  // A different list narrows the students at once, then refetches.
  void setStudentIdentifiers(MXKStringList identifiers);
  const std::map<std::string, std::shared_ptr<MXKStudent>>& studentsByIdentifier() const { return studentsByIdentifier_; }
  // In no particular order.
  std::vector<std::shared_ptr<MXKStudent>> students() const;
  std::shared_ptr<MXKStudent> studentWithIdentifier(const std::string& identifier) const;

  void daemonProxyDidConnect() override { fetch(); }
  void daemonProxyDidResumeNotifications() override { fetch(); }

  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;

 private:
  void start();
  void fetch();
  void fetchDidFinish(const std::shared_ptr<KXTOperation>& operation);
  void setStudentsByIdentifier(std::map<std::string, std::shared_ptr<MXKStudent>> students);

  std::shared_ptr<KXTRemoteTaskOperation> inFlight_;
  FWFControlGroupIdentifierRef courseIdentifier_;
  MXKStringList studentIdentifiers_;
  std::map<std::string, std::shared_ptr<MXKStudent>> studentsByIdentifier_;
  std::vector<PFCancelableRef> observations_;
};
