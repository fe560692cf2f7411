/*
 * Keeps one course record in step with the daemon. Both factories build the controller and then
 * call start(), which hooks up the change notification and sends the first fetch; the later
 * triggers end in fetch() as well. fetch() asks for the one followed identifier, and setCourse()
 * stores and announces what comes back. The completion runs only while the controller is alive,
 * and an answer for an identifier that has since changed is dropped.
 */
#include "MentorixKit/client/MXKCourseController.h"

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseResultPayloads.h"
#include "MentorixKit/classsession/MXKLessonaryManagerNotifierDelegate.h"
#include "MentorixKit/client/MXKControllerFetching.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/protocol/MXKCourseRequests.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFNotificationCenter.h"

std::shared_ptr<MXKCourseController> MXKCourseController::initWithDaemonProxyCourseIdentifier(
    std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy, FWFControlGroupIdentifierRef courseIdentifier) {
  PF_ASSERT(courseIdentifier != nullptr, "Invalid parameter not satisfying: %@", "courseIdentifier");
  auto controller = std::make_shared<MXKCourseController>(std::move(daemonProxy), std::move(courseIdentifier));
  // start() cannot move into the constructor: its fetch() reaches shared_from_this(), which needs
  // a shared_ptr that already owns the object.
  controller->start();
  return controller;
}

std::shared_ptr<MXKCourseController> MXKCourseController::initWithDaemonProxyCourse(
    std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy, std::shared_ptr<MXKCourse> course) {
  PF_ASSERT(course != nullptr, "Invalid parameter not satisfying: %@", "course");
  auto controller = std::make_shared<MXKCourseController>(std::move(daemonProxy), course->courseIdentifier());
  PF_ASSERT(controller->courseIdentifier() != nullptr, "Invalid parameter not satisfying: %@", "courseIdentifier");
  // Stored directly, without an announcement, and before start(), so the caller's record is in
  // place while the first answer is pending.
  controller->course_ = std::move(course);
  controller->start();
  return controller;
}

MXKCourseController::MXKCourseController(std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy,
                                         FWFControlGroupIdentifierRef courseIdentifier)
    : MXKRemoteObjectController(std::move(daemonProxy)), courseIdentifier_(std::move(courseIdentifier)) {}

void MXKCourseController::start() {
  auto weakSelf = weakAs<MXKCourseController>();
  observation_ = PFNotificationCenter::defaultCenter().addObserverForName(
      MXKCoursesDidChangeNotificationName, daemonProxy(), nullptr, [weakSelf](const PFNotification&) {
        // The weak capture keeps the stored callback from holding its own controller alive.
        if (auto self = weakSelf.lock()) self->fetch();
      });
  fetch();
}

void MXKCourseController::setCourseIdentifier(FWFControlGroupIdentifierRef identifier) {
  PF_ASSERT_MAIN_THREAD();
  // The old record stays in course_ until the new identifier's answer arrives; only a null
  // identifier clears it at once, in fetch().
  setValueAnnouncing("courseIdentifier", courseIdentifier_, std::move(identifier));
  fetch();
}

void MXKCourseController::fetch() {
  PF_ASSERT_MAIN_THREAD();
  if (!courseIdentifier_) {
    setCourse(nullptr);
    return;
  }
  auto request = std::make_shared<MXKFetchCoursesRequest>();
  request->setCourseIdentifiers(std::vector<FWFControlGroupIdentifierRef>{courseIdentifier_});
  // The completion compares against this copy, since courseIdentifier_ may have been replaced by
  // the time it runs.
  auto asked = courseIdentifier_;
  mxk_sendControllerRequest<MXKCourseController>(
      *this, request, [asked](MXKCourseController& self, const std::shared_ptr<KXTOperation>& operation) {
        if (auto error = operation->error()) {
          mxk_lessonaryGeneral().info("%{public}@: Failed to fetch courses: %{public}@", self.description(),
                                      error->verboseDescription());
          return;
        }
        // An answer for an identifier the controller no longer follows would
        // show another class's record.
        if (!self.courseIdentifier_ || !self.courseIdentifier_->isEqual(*asked)) return;
        auto result = std::dynamic_pointer_cast<MXKFetchCoursesResultObject>(operation->resultObject());
        std::shared_ptr<MXKCourse> course;
        // Without a result, or without an entry equal to the asked identifier, course stays null
        // and the record is cleared.
        if (result && result->coursesByIdentifier())
          for (const auto& [identifier, fetched] : *result->coursesByIdentifier())
            if (identifier && identifier->isEqual(*asked)) course = fetched;
        self.setCourse(std::move(course));
      });
}

void MXKCourseController::setCourse(std::shared_ptr<MXKCourse> course) {
  setValueAnnouncing("course", course_, std::move(course));
}

PFValue MXKCourseController::valueForKey(std::string_view key) const {
  // Key-value readers get the description as text, not the record itself; a missing course gives
  // an empty PFValue.
  if (key == "course") return course_ ? PFValue(course_->description()) : PFValue();
  if (key == "courseIdentifier") return courseIdentifier_ ? PFValue(courseIdentifier_->stringValue()) : PFValue();
  return PFObservable::valueForKey(key);
}
