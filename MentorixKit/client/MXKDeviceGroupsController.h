#pragma once
// The device groups (named sets of shared devices) of a class, fetched for
// each record its course controller publishes; a course without device
// groups has none, without a request. It follows no notification of its
// own: the course controller refetches on those. "deviceGroups" is
// observable. Main thread.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/catalog/MXKDeviceGroup.h"
#include "MentorixKit/client/MXKCourseController.h"
#include "MentorixKit/protocol/MXKRemoteObjectController.h"
#include "platform/foundation/PFObservable.h"

class MXKDeviceGroupsController : public MXKRemoteObjectController, public PFObservable {
 public:
  // The course controller must not be null.
  static std::shared_ptr<MXKDeviceGroupsController> initWithCourseController(
      std::shared_ptr<MXKCourseController> courseController);
  static std::shared_ptr<MXKDeviceGroupsController> initWithDaemonProxyCourseIdentifier(
      std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy, FWFControlGroupIdentifierRef courseIdentifier);
  explicit MXKDeviceGroupsController(std::shared_ptr<MXKCourseController> courseController);

  const std::shared_ptr<MXKCourseController>& courseController() const { return courseController_; }
  const std::map<std::string, std::shared_ptr<MXKDeviceGroup>>& deviceGroupsByIdentifier() const {
    return deviceGroupsByIdentifier_;
  }
  std::vector<std::shared_ptr<MXKDeviceGroup>> deviceGroups() const;
  std::shared_ptr<MXKDeviceGroup> deviceGroupWithIdentifier(const std::string& identifier) const;

  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;

 private:
  void start();
  void fetch();

  std::shared_ptr<MXKCourseController> courseController_;
  std::map<std::string, std::shared_ptr<MXKDeviceGroup>> deviceGroupsByIdentifier_;
  PFCancelableRef courseObservation_;
};
