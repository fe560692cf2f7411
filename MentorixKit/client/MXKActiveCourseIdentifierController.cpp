/*
 * Mirrors the daemon's active course identifier and tells observers when it changes. The factory
 * builds the controller and then starts it: start() subscribes to the change notification and
 * makes the first request. Notifications and the proxy's callbacks all lead to the same fetch(),
 * whose reply handler alone writes the stored value.
 */
#include "MentorixKit/client/MXKActiveCourseIdentifierController.h"

#include "MentorixKit/classsession/MXKLessonaryManagerNotifierDelegate.h"
#include "MentorixKit/client/MXKControllerFetching.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/protocol/MXKCourseRequests.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFNotificationCenter.h"

// start() takes a weak reference to the controller, so it runs once make_shared has given it an
// owner, not in the constructor. An instance made by the constructor alone has no subscription.
std::shared_ptr<MXKActiveCourseIdentifierController> MXKActiveCourseIdentifierController::initWithDaemonProxy(
    std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy) {
  auto controller = std::make_shared<MXKActiveCourseIdentifierController>(std::move(daemonProxy));
  controller->start();
  return controller;
}

MXKActiveCourseIdentifierController::MXKActiveCourseIdentifierController(
    std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy)
    : MXKRemoteObjectController(std::move(daemonProxy)) {}

void MXKActiveCourseIdentifierController::start() {
  auto weakSelf = weakAs<MXKActiveCourseIdentifierController>();
  // Subscribing comes before the first fetch, so a change during that request still triggers
  // another. The weak capture keeps the subscription from prolonging the controller's life.
  observation_ = PFNotificationCenter::defaultCenter().addObserverForName(
      MXKActiveCourseIdentifierDidChangeNotificationName, daemonProxy(), nullptr, [weakSelf](const PFNotification&) {
        if (auto self = weakSelf.lock()) self->fetch();
      });
  fetch();
}

void MXKActiveCourseIdentifierController::fetch() {
  PF_ASSERT_MAIN_THREAD();
  mxk_sendControllerRequest<MXKActiveCourseIdentifierController>(
      *this, std::make_shared<MXKFetchActiveControlGroupIdentifierRequest>(),
      [](MXKActiveCourseIdentifierController& self, const std::shared_ptr<KXTOperation>& operation) {
        // A failed fetch keeps the last known value and announces nothing.
        if (auto error = operation->error()) {
          mxk_lessonaryGeneral().info("%{public}@: Failed to fetch active course: %{public}@", self.description(),
                                      error->verboseDescription());
          return;
        }
        auto result =
            std::dynamic_pointer_cast<MXKFetchActiveControlGroupIdentifierResultObject>(operation->resultObject());
        // A missing result, or one of another type, counts as no active class.
        FWFControlGroupIdentifierRef fetched = result ? result->groupIdentifier() : nullptr;
        const auto& current = self.activeCourseIdentifier_;
        // Pointer equality covers two nulls; two distinct objects are compared by content, so a
        // refetched equal identifier stays silent.
        bool same = fetched == current || (fetched && current && fetched->isEqual(*current));
        if (!same) self.setValueAnnouncing("activeCourseIdentifier", self.activeCourseIdentifier_, std::move(fetched));
      });
}

PFValue MXKActiveCourseIdentifierController::valueForKey(std::string_view key) const {
  // Key lookup yields the identifier's string, or an empty PFValue without a class, whereas the
  // getter returns the object.
  if (key == "activeCourseIdentifier")
    return activeCourseIdentifier_ ? PFValue(activeCourseIdentifier_->stringValue()) : PFValue();
  return PFObservable::valueForKey(key);
}
