/*
 * Follows a course controller and keeps the device groups named by its current record. start()
 * observes "course", and each announcement leads to fetch(), which reads the group identifiers
 * from the record and asks the daemon for them. The answer replaces the whole map in one announced
 * step, and the accessors read from that map. The controller has no refresh trigger of its own, so
 * the groups are as fresh as the course controller's last announcement.
 */
#include "MentorixKit/client/MXKDeviceGroupsController.h"

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseResultPayloads.h"
#include "MentorixKit/client/MXKControllerFetching.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/protocol/MXKCourseRequests.h"
#include "platform/foundation/PFAssert.h"

std::shared_ptr<MXKDeviceGroupsController> MXKDeviceGroupsController::initWithCourseController(
    std::shared_ptr<MXKCourseController> courseController) {
  PF_ASSERT(courseController != nullptr, "Invalid parameter not satisfying: %@", "courseController");
  auto controller = std::make_shared<MXKDeviceGroupsController>(std::move(courseController));
  // Called after make_shared, because start() takes a weak reference to the controller and fetch()
  // needs shared_from_this().
  controller->start();
  return controller;
}

std::shared_ptr<MXKDeviceGroupsController> MXKDeviceGroupsController::initWithDaemonProxyCourseIdentifier(
    std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy, FWFControlGroupIdentifierRef courseIdentifier) {
  return initWithCourseController(
      MXKCourseController::initWithDaemonProxyCourseIdentifier(std::move(daemonProxy), std::move(courseIdentifier)));
}

// The base class is initialized before the member, so the proxy is read before courseController is
// moved from. A null pointer would fail right here, which is why the factory asserts first.
MXKDeviceGroupsController::MXKDeviceGroupsController(std::shared_ptr<MXKCourseController> courseController)
    : MXKRemoteObjectController(courseController->daemonProxy()), courseController_(std::move(courseController)) {}

void MXKDeviceGroupsController::start() {
  auto weakSelf = weakAs<MXKDeviceGroupsController>();
  // The Initial option brings in the course already held; start() sends no fetch itself, so
  // without it the groups would wait for the next change.
  courseObservation_ =
      courseController_->addObserver("course", PFKeyValueObservingOptionInitial, [weakSelf](const PFKeyValueChange&) {
        if (auto self = weakSelf.lock()) self->fetch();
      });
}

std::vector<std::shared_ptr<MXKDeviceGroup>> MXKDeviceGroupsController::deviceGroups() const {
  std::vector<std::shared_ptr<MXKDeviceGroup>> groups;
  // The order is that of the map's keys, the identifiers, not of the group names.
  for (const auto& [identifier, group] : deviceGroupsByIdentifier_) groups.push_back(group);
  return groups;
}

std::shared_ptr<MXKDeviceGroup> MXKDeviceGroupsController::deviceGroupWithIdentifier(const std::string& identifier) const {
  auto it = deviceGroupsByIdentifier_.find(identifier);
  return it == deviceGroupsByIdentifier_.end() ? nullptr : it->second;
}

void MXKDeviceGroupsController::fetch() {
  PF_ASSERT_MAIN_THREAD();
  const auto& course = courseController_->course();
  // No course, a course without a list and a course with an empty list all come out as an empty
  // vector.
  auto identifiers = course ? course->deviceGroupIdentifiers().value_or(std::vector<std::string>{})
                            : std::vector<std::string>{};
  if (identifiers.empty()) {
    // Announces the clearing only if there was something to clear, so observers are not told of a
    // change from empty to empty.
    if (!deviceGroupsByIdentifier_.empty())
      setValueAnnouncing("deviceGroupsByIdentifier", deviceGroupsByIdentifier_,
                         std::map<std::string, std::shared_ptr<MXKDeviceGroup>>{});
    return;
  }
  auto request = std::make_shared<MXKFetchDeviceGroupsRequest>();
  request->setDeviceGroupIdentifiers(identifiers);
  mxk_sendControllerRequest<MXKDeviceGroupsController>(
      *this, request, [](MXKDeviceGroupsController& self, const std::shared_ptr<KXTOperation>& operation) {
        if (auto error = operation->error()) {
          mxk_lessonaryGeneral().error("Failed to fetch device groups %{public}@", error->verboseDescription());
          // A failed fetch leaves the previous groups in place, whereas an answer without a map
          // empties them.
          return;
        }
        auto result = std::dynamic_pointer_cast<MXKFetchDeviceGroupsResultObject>(operation->resultObject());
        self.setValueAnnouncing("deviceGroupsByIdentifier", self.deviceGroupsByIdentifier_,
                                result && result->deviceGroupsByIdentifier()
                                    ? *result->deviceGroupsByIdentifier()
                                    : std::map<std::string, std::shared_ptr<MXKDeviceGroup>>{});
      });
}

PFValue MXKDeviceGroupsController::valueForKey(std::string_view key) const {
  // Key-value readers get the number of groups under either key, not the groups.
  if (key == "deviceGroupsByIdentifier" || key == "deviceGroups")
    return PFValue(static_cast<std::int64_t>(deviceGroupsByIdentifier_.size()));
  return PFObservable::valueForKey(key);
}

std::set<std::string> MXKDeviceGroupsController::keyPathsForValuesAffectingKey(std::string_view key) const {
  // "deviceGroups" is computed from the map and never announced by name; this dependency ties its
  // observers to announcements of the map.
  if (key == "deviceGroups") return {"deviceGroupsByIdentifier"};
  return {};
}
