#pragma once
// One course record by identifier, fetched on creation, on a new
// identifier, on (re)connection, on resumption and on each courses-changed
// notification. A course that no longer exists reads as null after the next
// fetch; a failed fetch keeps the record. "course" and "courseIdentifier"
// are observable. Main thread.

#include <memory>

#include "MentorixKit/client/MXKCourseProviding.h"
#include "MentorixKit/protocol/MXKRemoteObjectController.h"
#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFObservable.h"

class MXKCourseController : public MXKRemoteObjectController, public PFObservable, public MXKCourseProviding {
 public:
  // The identifier must not be null.
  static std::shared_ptr<MXKCourseController> initWithDaemonProxyCourseIdentifier(
      std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy, FWFControlGroupIdentifierRef courseIdentifier);
  // The course is there at once, while the first fetch is on its way.
  static std::shared_ptr<MXKCourseController> initWithDaemonProxyCourse(std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy,
                                                                       std::shared_ptr<MXKCourse> course);
  MXKCourseController(std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy, FWFControlGroupIdentifierRef courseIdentifier);

  const FWFControlGroupIdentifierRef& courseIdentifier() const { return courseIdentifier_; }
  void setCourseIdentifier(FWFControlGroupIdentifierRef identifier);
  const std::shared_ptr<MXKCourse>& course() const override { return course_; }

  void daemonProxyDidConnect() override { fetch(); }
  void daemonProxyDidResumeNotifications() override { fetch(); }

  PFValue valueForKey(std::string_view key) const override;

 private:
  void start();
  void fetch();
  void setCourse(std::shared_ptr<MXKCourse> course);

  FWFControlGroupIdentifierRef courseIdentifier_;
  std::shared_ptr<MXKCourse> course_;
  PFCancelableRef observation_;
};
