/*
 * Keeps one controller per course in a map while the count of caching requests is above zero, and
 * makes controllers on demand otherwise. The first request subscribes to the shared courses
 * controller, and each usable change there rebuilds the map from the course list, carrying over
 * the controllers it already holds. The last cancelled request empties the map and drops the
 * subscriptions. The count, the map and the subscriptions are shared without a lock, so calls
 * belong on the main thread.
 */
#include "LessonaryViewModelKit/session/factory/LVMClassSessionControllerProvider.h"

#include <limits>

#include "LessonaryViewModelKit/foundation/globals/LVMGlobals.h"
#include "LessonaryViewModelKit/foundation/globals/LVMWhiteboard.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKDeepCourse.h"
#include "MentorixKit/client/MXKClassSessionController.h"
#include "MentorixKit/client/MXKConcreteAllCoursesController.h"
#include "platform/foundation/PFAssert.h"

// Orders by the identifier's text, so two separate identifier objects with the same text find the
// same entry. Both sides are dereferenced, so a null must not become a key.
bool LVMClassSessionControllerProvider::IdentifierLess::operator()(const FWFControlGroupIdentifierRef& a,
                                                                   const FWFControlGroupIdentifierRef& b) const {
  return a->stringValue() < b->stringValue();
}

std::shared_ptr<MXKClassSessionController> LVMClassSessionControllerProvider::makeController(
    const FWFControlGroupIdentifierRef& courseIdentifier) {
  auto controller =
      MXKClassSessionController::initWithDaemonProxyCourseIdentifier(LVM::WB()->daemonProxy(), courseIdentifier);
  PF_ASSERT(controller != nullptr, "LVMClassSessionControllerProvider: no class-session controller for %@",
            courseIdentifier->stringValue());
  return controller;
}

std::shared_ptr<MXKClassSessionController> LVMClassSessionControllerProvider::classSessionControllerFor(
    const FWFControlGroupIdentifierRef& courseIdentifier) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(courseIdentifier != nullptr);
  auto cached = cachedControllersByIdentifier_.find(courseIdentifier);
  if (cached != cachedControllersByIdentifier_.end()) return cached->second;
  auto controller = makeController(courseIdentifier);
  // Stored only while a request is held, because stopCaching is what empties the map: an entry
  // added at count 0 would stay behind. An entry for a course outside the list lasts until the
  // next rebuild.
  if (countOfRequestsToCache_ > 0) cachedControllersByIdentifier_[courseIdentifier] = controller;
  return controller;
}

PFCancelableRef LVMClassSessionControllerProvider::startCachingClassSessionControllers() {
  PF_ASSERT_MAIN_THREAD();
  PF_ASSERT(countOfRequestsToCache_ < std::numeric_limits<long>::max(),
            "LVMClassSessionControllerProvider: too many caching requests");
  // Only the step from 0 to 1 subscribes. A second request raises the count to 2 and shares the
  // running cache.
  if (++countOfRequestsToCache_ == 1) {
    auto courses = LVM::WB()->coursesController();
    auto weakSelf = weakAs<LVMClassSessionControllerProvider>();
    std::weak_ptr<MXKConcreteAllCoursesController> weakCourses = courses;
    // Both the finished first fetch and a course list, then every change of
    // either; a false didFinishFetch passes nothing on.
    auto update = [weakSelf, weakCourses](const PFKeyValueChange&) {
      auto self = weakSelf.lock();
      auto courses = weakCourses.lock();
      if (!self || !courses || !courses->didFinishFetch() || !courses->deepCourses()) return;
      self->updateCachedClassSessionControllers();
    };
    const auto options = PFKeyValueObservingOptionInitial | PFKeyValueObservingOptionNew;
    // The initial option runs update during addObserver itself. If the fetch is done and the list
    // is there, this line fills the map and the next one rebuilds it with the same controllers.
    didFinishFetchSubscription_ = courses->addObserver("didFinishFetch", options, update);
    deepCoursesSubscription_ = courses->addObserver("deepCourses", options, update);
  }
  auto weakSelf = weakAs<LVMClassSessionControllerProvider>();
  return PFMakeExplicitCancelable([weakSelf] {
    auto self = weakSelf.lock();
    if (!self) return;
    // With two requests held, the first cancel goes from 2 to 1 and leaves the cache alone; the
    // second reaches 0 and stops it.
    if (--self->countOfRequestsToCache_ == 0) self->stopCaching();
  });
}

void LVMClassSessionControllerProvider::stopCaching() {
  cachedControllersByIdentifier_.clear();
  if (didFinishFetchSubscription_) didFinishFetchSubscription_->cancel();
  if (deepCoursesSubscription_) deepCoursesSubscription_->cancel();
  didFinishFetchSubscription_ = nullptr;
  deepCoursesSubscription_ = nullptr;
}

void LVMClassSessionControllerProvider::updateCachedClassSessionControllers() {
  // Built aside and moved in at the end, so a course that left the list loses its entry. With A
  // and B held and a list of B and C, B keeps its controller object, C gets a new one and A is
  // dropped. A null list leaves the map empty.
  decltype(cachedControllersByIdentifier_) updated;
  const auto& deepCourses = LVM::WB()->coursesController()->deepCourses();
  if (deepCourses) {
    for (const auto& deep : *deepCourses) {
      const auto& course = deep->course();
      PF_ASSERT(course != nullptr && course->courseIdentifier() != nullptr,
                "LVMClassSessionControllerProvider: a course without identifier");
      const auto& identifier = course->courseIdentifier();
      auto cached = cachedControllersByIdentifier_.find(identifier);
      updated[identifier] = cached != cachedControllersByIdentifier_.end() ? cached->second : makeController(identifier);
    }
  }
  cachedControllersByIdentifier_ = std::move(updated);
}
