/*
 * Loads the teacher's whole course catalog from the daemon, keeps the last successful result in
 * memory and answers lookups against it. A courses-changed notification and the connection
 * callbacks lead to the same fetch, which runs as an operation on a background queue and comes
 * back through fetchDidFinish. That method is where the cached fields change, announcing them one
 * by one to observers. Lookups read only the cached fields, so before the first successful fetch
 * they find nothing.
 */
#include "MentorixKit/client/MXKConcreteAllCoursesController.h"

#include "MentorixKit/catalog/MXKAllCoursesContent.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKDeepCourse.h"
#include "MentorixKit/catalog/MXKFetchAllCoursesContentOperation.h"
#include "MentorixKit/catalog/MXKLocation.h"
#include "MentorixKit/classsession/MXKLessonaryManagerNotifierDelegate.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFNotificationCenter.h"
#include "platform/kestrix/KXTOperationQueue.h"

std::shared_ptr<MXKConcreteAllCoursesController> MXKConcreteAllCoursesController::initWithDaemonProxy(
    std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy) {
  auto controller = std::make_shared<MXKConcreteAllCoursesController>(std::move(daemonProxy));
  // Starting is separate from construction because fetch calls shared_from_this, which needs a
  // shared_ptr that already owns the object. A controller built directly through the constructor
  // neither observes nor fetches until the daemon proxy callbacks reach it.
  controller->start();
  return controller;
}

MXKConcreteAllCoursesController::MXKConcreteAllCoursesController(std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy)
    : MXKRemoteObjectController(std::move(daemonProxy)) {}

void MXKConcreteAllCoursesController::start() {
  // The controller holds the observation and the observation holds this block, so a strong capture
  // would form a cycle and keep the controller alive.
  auto weakSelf = weakAs<MXKConcreteAllCoursesController>();
  observation_ = PFNotificationCenter::defaultCenter().addObserverForName(
      MXKCoursesDidChangeNotificationName, daemonProxy(), nullptr, [weakSelf](const PFNotification&) {
        if (auto self = weakSelf.lock()) self->fetch();
      });
  fetch();
}

// Without the VSM flag the answer is false for every location, even a listed one. With it, the
// location must equal a fetched one by isEqual, so a different object with equal contents still
// matches.
bool MXKConcreteAllCoursesController::areMentorixsModifiableForLocation(const std::shared_ptr<MXKLocation>& location) const {
  if (!location || !VSM_) return false;
  for (const auto& known : locations_)
    if (known && known->isEqual(*location)) return true;
  return false;
}

std::shared_ptr<MXKDeepCourse> MXKConcreteAllCoursesController::deepCourseWithIdentifier(
    const FWFControlGroupIdentifierRef& identifier) const {
  if (!deepCourses_) return nullptr;
  for (const auto& deep : *deepCourses_) {
    if (!deep) continue;
    const auto& course = deep->course();
    FWFControlGroupIdentifierRef own = course ? course->courseIdentifier() : nullptr;
    // A null identifier is a valid query: it matches the first entry that has no course or whose
    // course has no identifier. If only one side is null, the entry is passed over.
    if (!own && !identifier) return deep;
    if (own && identifier && own->isEqual(*identifier)) return deep;
  }
  return nullptr;
}

// Null can mean that no entry matched or that the matching entry carries no course;
// deepCourseWithIdentifier tells the two apart.
std::shared_ptr<MXKCourse> MXKConcreteAllCoursesController::courseWithIdentifier(
    const FWFControlGroupIdentifierRef& identifier) const {
  auto deep = deepCourseWithIdentifier(identifier);
  return deep ? deep->course() : nullptr;
}

void MXKConcreteAllCoursesController::fetch() {
  PF_ASSERT_MAIN_THREAD();
  auto operation = std::make_shared<MXKFetchAllCoursesContentOperation>(daemonProxy());
  auto weakSelf = weakAs<MXKConcreteAllCoursesController>();
  operation->addTargetSelectorForOperationEvents(
      shared_from_this(),
      [weakSelf](const std::shared_ptr<KXTOperation>& finished) {
        if (auto self = weakSelf.lock()) self->fetchDidFinish(finished);
      },
      KXTOperationEventFinished);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
}

void MXKConcreteAllCoursesController::fetchDidFinish(const std::shared_ptr<KXTOperation>& operation) {
  auto content = std::dynamic_pointer_cast<MXKAllCoursesContent>(operation->resultObject());
  // An error and a result of another type are treated alike: returning here leaves every cached
  // field as it was, and didFinishFetch_ stays false if no earlier fetch succeeded.
  if (operation->error() || !content) {
    mxk_lessonaryGeneral().info("%{public}@: Failed to fetch courses content: %{public}@", description(),
                                operation->error() ? operation->error()->verboseDescription() : std::string("no content"));
    return;
  }
  setValueAnnouncing("deepCourses", deepCourses_, content->deepCourses());
  setValueAnnouncing("supportsClassCreation", supportsClassCreation_, content->isClassCreationSupported());
  setValueAnnouncing("requireLocationForCourses", requireLocationForCourses_, content->isLocationRequired());
  setValueAnnouncing("useCourseSubtitles", useCourseSubtitles_, content->isUsingCourseSubtitles());
  setValueAnnouncing("VSM", VSM_, content->isVSM());
  setValueAnnouncing("organizationName", organizationName_, content->organizationName());
  // Absent locations become an empty list, while deepCourses_ stays optional and so keeps "no
  // list" distinct from "no courses".
  setValueAnnouncing("locations", locations_, content->locations().value_or(std::vector<std::shared_ptr<MXKLocation>>{}));
  // This must stay last, so that an observer woken by it finds the other fields already filled.
  // Later fetches skip it because the flag never goes back to false.
  if (!didFinishFetch_) setValueAnnouncing("didFinishFetch", didFinishFetch_, true);
}

PFValue MXKConcreteAllCoursesController::valueForKey(std::string_view key) const {
  if (key == "didFinishFetch") return PFValue(didFinishFetch_);
  if (key == "supportsClassCreation") return PFValue(supportsClassCreation_);
  if (key == "requireLocationForCourses") return PFValue(requireLocationForCourses_);
  if (key == "useCourseSubtitles") return PFValue(useCourseSubtitles_);
  if (key == "VSM") return PFValue(VSM_);
  // Key-value readers get the number of courses, not the courses: three entries give 3, an empty
  // list gives 0 and no list gives an empty value. The objects themselves come from deepCourses().
  if (key == "deepCourses") return deepCourses_ ? PFValue(static_cast<std::int64_t>(deepCourses_->size())) : PFValue();
  if (key == "locations") return PFValue(static_cast<std::int64_t>(locations_.size()));
  if (key == "organizationName") return organizationName_ ? PFValue(*organizationName_) : PFValue();
  return PFObservable::valueForKey(key);
}
