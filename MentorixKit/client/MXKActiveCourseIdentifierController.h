#pragma once
// The class the daemon runs now, if any: fetched on creation, on
// (re)connection, on resumption and on each active-course notification.
// "activeCourseIdentifier" is announced only when it really changes.
// Main thread.

#include <memory>

#include "MentorixKit/protocol/MXKRemoteObjectController.h"
#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFObservable.h"

class MXKActiveCourseIdentifierController : public MXKRemoteObjectController, public PFObservable {
 public:
  static std::shared_ptr<MXKActiveCourseIdentifierController> initWithDaemonProxy(
      std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy);
  explicit MXKActiveCourseIdentifierController(std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy);

  // Null when no class is active.
  const FWFControlGroupIdentifierRef& activeCourseIdentifier() const { return activeCourseIdentifier_; }

  void daemonProxyDidConnect() override { fetch(); }
  void daemonProxyDidResumeNotifications() override { fetch(); }

  PFValue valueForKey(std::string_view key) const override;

 private:
  void start();
  void fetch();

  FWFControlGroupIdentifierRef activeCourseIdentifier_;
  PFCancelableRef observation_;
};
