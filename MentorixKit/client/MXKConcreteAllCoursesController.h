#pragma once
// Every class of the teacher with the catalog-wide flags, fetched through
// the composite all-courses fetch on creation, (re)connection, resumption
// and each courses-changed notification. A failed fetch keeps what was
// there. Every property is observable; "didFinishFetch" turns YES once,
// after every other value of the first successful fetch is in place.
// Main thread.

#include <memory>

#include "MentorixKit/client/MXKAllCoursesController.h"
#include "MentorixKit/protocol/MXKRemoteObjectController.h"
#include "platform/foundation/PFObservable.h"

class KXTOperation;

class MXKConcreteAllCoursesController : public MXKRemoteObjectController,
                                        public PFObservable,
                                        public MXKAllCoursesController {
 public:
  static std::shared_ptr<MXKConcreteAllCoursesController> initWithDaemonProxy(
      std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy);
  explicit MXKConcreteAllCoursesController(std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy);

  bool areMentorixsModifiableForLocation(const std::shared_ptr<MXKLocation>& location) const override;
  std::shared_ptr<MXKDeepCourse> deepCourseWithIdentifier(const FWFControlGroupIdentifierRef& identifier) const override;
  std::shared_ptr<MXKCourse> courseWithIdentifier(const FWFControlGroupIdentifierRef& identifier) const override;
  bool didFinishFetch() const override { return didFinishFetch_; }
  const std::optional<std::vector<std::shared_ptr<MXKDeepCourse>>>& deepCourses() const override { return deepCourses_; }
  const std::vector<std::shared_ptr<MXKLocation>>& locations() const override { return locations_; }
  bool supportsClassCreation() const override { return supportsClassCreation_; }
  bool shouldRequireLocationForCourses() const override { return requireLocationForCourses_; }
  bool shouldUseCourseSubtitles() const override { return useCourseSubtitles_; }
  bool isVSM() const override { return VSM_; }
  const std::optional<std::string>& organizationName() const override { return organizationName_; }

  void daemonProxyDidConnect() override { fetch(); }
  void daemonProxyDidResumeNotifications() override { fetch(); }

  PFValue valueForKey(std::string_view key) const override;

 private:
  void start();
  void fetch();
  void fetchDidFinish(const std::shared_ptr<KXTOperation>& operation);

  bool didFinishFetch_ = false;
  bool requireLocationForCourses_ = false;
  bool useCourseSubtitles_ = false;
  bool supportsClassCreation_ = false;
  bool VSM_ = false;
  std::optional<std::vector<std::shared_ptr<MXKDeepCourse>>> deepCourses_;
  std::vector<std::shared_ptr<MXKLocation>> locations_;
  std::optional<std::string> organizationName_;
  PFCancelableRef observation_;
};
