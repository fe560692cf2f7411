/*
 * Builds class-session view models and tracks the whiteboards behind them, one entry per course. A
 * make call first looks in escrow, then finds or creates the course's whiteboard and wraps it in a
 * new view model with the services set so far. The weak whiteboard map also serves the questions
 * and commands about flames: whether a class is starting, and putting out one flame or all of
 * them. The switch alert and prepareToStartCourseWith both compare the requested course with the
 * active one. Expired whiteboard entries are removed as lookups come across them.
 */
#include "LessonaryViewModelKit/session/factory/LVMClassSessionViewModelFactory.h"

#include <vector>

#include "LessonaryViewModelKit/foundation/globals/LVMGlobals.h"
#include "LessonaryViewModelKit/foundation/globals/LVMWhiteboard.h"
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMDestructiveAlertViewModel.h"
#include "LessonaryViewModelKit/session/factory/LVMClassSessionControllerProvider.h"
#include "LessonaryViewModelKit/session/factory/LVMConcreteClassSessionViewModel.h"
#include "LessonaryViewModelKit/session/factory/LVMSwitchActiveClassAlertViewModel.h"
#include "LessonaryViewModelKit/session/flame/LVMClassSessionFlame.h"
#include "LessonaryViewModelKit/session/whiteboard/LVMClassSessionWhiteboard.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/client/MXKActiveCourseIdentifierController.h"
#include "MentorixKit/client/MXKConcreteAllCoursesController.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFOperationQueue.h"

// Compares text rather than pointers, so any identifier object for a course reaches that course's
// entry in both maps.
bool LVMClassSessionViewModelFactory::IdentifierLess::operator()(const FWFControlGroupIdentifierRef& a,
                                                                 const FWFControlGroupIdentifierRef& b) const {
  return a->stringValue() < b->stringValue();
}

LVMClassSessionViewModelFactory::LVMClassSessionViewModelFactory()
    : classSessionLifecycleSerialQueue_(std::make_shared<PFOperationQueue>()) {
  // The width is set before any whiteboard can receive the queue. A larger width would let the
  // lifecycle work of two classes overlap.
  classSessionLifecycleSerialQueue_->setMaxConcurrentOperationCount(1);
  classSessionLifecycleSerialQueue_->setName("com.vorel.lessonary.classSessionLifecycle");
}

std::shared_ptr<LVMClassSessionViewModel> LVMClassSessionViewModelFactory::makeClassSessionViewModelFor(
    const FWFControlGroupIdentifierRef& courseIdentifier) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(courseIdentifier != nullptr);
  auto escrowed = escrowedClassSessionViewModelsByCourseIdentifier_.find(courseIdentifier);
  if (escrowed != escrowedClassSessionViewModelsByCourseIdentifier_.end()) {
    // Taken out of the map and erased, so an escrowed view model is handed out once. The next call
    // for the same course builds a new one.
    auto viewModel = std::move(escrowed->second);
    escrowedClassSessionViewModelsByCourseIdentifier_.erase(escrowed);
    return viewModel;
  }
  auto whiteboard = whiteboardFor(courseIdentifier);
  LVMConcreteClassSessionViewModel::Services services;
  // requestPerformer is left unset here; the view model's constructor then uses the class-session
  // controller for it.
  services.daemonProxy = LVM::WB()->daemonProxy();
  services.mentorix = LVM::WB()->mentorixViewModel();
  services.progressMakers = actionProgressMakers_;
  services.agendaPanelMaker = sidebarAgendaPanelMaker_;
  services.systemMenuViewModel = systemMenuViewModel_;
  // The controller comes from the whiteboard instead of the provider, because without caching the
  // provider would make a second controller for the same class. The view model is also given the
  // strong reference that keeps the whiteboard alive once this method returns.
  return LVMConcreteClassSessionViewModel::make(whiteboard->classSessionController(), whiteboard, std::move(services));
}

void LVMClassSessionViewModelFactory::escrowClassSessionViewModel(std::shared_ptr<LVMClassSessionViewModel> viewModel) {
  PF_PARAMETER_ASSERT(viewModel != nullptr);
  // Copied into a local while viewModel is still set, since the next line moves the view model
  // into the map.
  auto courseIdentifier = viewModel->courseIdentifier();
  escrowedClassSessionViewModelsByCourseIdentifier_[courseIdentifier] = std::move(viewModel);
}

// Finds without creating. An entry whose whiteboard has gone is erased on the way and reported as
// null, like a course that has no entry.
std::shared_ptr<LVMClassSessionWhiteboard> LVMClassSessionViewModelFactory::liveWhiteboardFor(
    const FWFControlGroupIdentifierRef& courseIdentifier) {
  auto it = whiteboardsByCourseIdentifier_.find(courseIdentifier);
  if (it == whiteboardsByCourseIdentifier_.end()) return nullptr;
  auto whiteboard = it->second.lock();
  if (!whiteboard) whiteboardsByCourseIdentifier_.erase(it);
  return whiteboard;
}

std::shared_ptr<LVMClassSessionWhiteboard> LVMClassSessionViewModelFactory::whiteboardFor(
    const FWFControlGroupIdentifierRef& courseIdentifier) {
  if (auto whiteboard = liveWhiteboardFor(courseIdentifier)) return whiteboard;
  auto controller = LVM::WB()->classSessionControllerProvider()->classSessionControllerFor(courseIdentifier);
  auto whiteboard = std::make_shared<LVMClassSessionWhiteboard>(courseIdentifier, classSessionLifecycleSerialQueue_,
                                                                controller, liveAgendaMaker_);
  whiteboard->setSystemMenuViewModel(systemMenuViewModel_);
  // The map holds a weak reference, so the caller has to keep the returned one; otherwise the
  // whiteboard is gone at once and the next call makes another. Assigning also replaces any
  // earlier entry of the course.
  whiteboardsByCourseIdentifier_[courseIdentifier] = whiteboard;
  return whiteboard;
}

void LVMClassSessionViewModelFactory::extinguishFlameFor(const FWFControlGroupIdentifierRef& courseIdentifier) {
  // Uses the lookup that does not create, so putting out a course that is not on screen makes no
  // whiteboard and no controller.
  if (auto whiteboard = liveWhiteboardFor(courseIdentifier)) whiteboard->flame()->extinguish();
}

bool LVMClassSessionViewModelFactory::isClassStarting() {
  PF_ASSERT_MAIN_THREAD();
  // Once the daemon reports an active course, no class counts as starting, even if flames have
  // claims.
  if (LVM::WB()->activeCourseIdentifierController()->activeCourseIdentifier()) return false;
  for (auto it = whiteboardsByCourseIdentifier_.begin(); it != whiteboardsByCourseIdentifier_.end();) {
    auto whiteboard = it->second.lock();
    if (!whiteboard) {
      // erase returns the next entry, so the loop goes on without the increment below; advancing
      // the erased iterator would be undefined.
      it = whiteboardsByCourseIdentifier_.erase(it);
      continue;
    }
    if (whiteboard->flame()->hasClaims()) return true;
    ++it;
  }
  return false;
}

std::shared_ptr<LVMSwitchActiveClassAlertViewModel> LVMClassSessionViewModelFactory::alertToSwitchToCourseWith(
    const FWFControlGroupIdentifierRef& courseIdentifier) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(courseIdentifier != nullptr);
  const auto active = LVM::WB()->activeCourseIdentifierController()->activeCourseIdentifier();
  // With course A active, asking for A gives no alert and asking for B goes on to look up both
  // names. With nothing active there is nothing to switch from.
  if (!active || active->isEqual(*courseIdentifier)) return nullptr;
  auto courses = LVM::WB()->coursesController();
  auto activeCourse = courses->courseWithIdentifier(active);
  auto newCourse = courses->courseWithIdentifier(courseIdentifier);
  if (!activeCourse || !newCourse) return nullptr;
  // Both names are dereferenced for the alert's text below, so a known course has to have one.
  PF_ASSERT(activeCourse->courseName() && newCourse->courseName(),
            "LVMClassSessionViewModelFactory: a course without a name");
  return std::make_shared<LVMSwitchActiveClassAlertViewModel>(*activeCourse->courseName(), *newCourse->courseName());
}

namespace {
// The switch alert's texts as the older layer's two-button alert, for the
// class cards below this module.
class LVMSwitchActiveClassAlertAsAlertViewModel : public PFObject, public LVMAlertViewModel {
 public:
  explicit LVMSwitchActiveClassAlertAsAlertViewModel(std::shared_ptr<LVMSwitchActiveClassAlertViewModel> alert)
      : alert_(std::move(alert)) {}
  std::string title() const override { return alert_->title(); }
  std::string subtitle() const override { return alert_->subtitle(); }
  std::string firstButtonTitle() const override { return alert_->firstButtonTitle(); }
  std::optional<std::string> secondButtonTitle() const override { return alert_->secondButtonTitle(); }
  // Returns this same object instead of a duplicate; its one field is set in the constructor and
  // not changed here. The cast is needed because shared_from_this gives a pointer to const in a
  // const method.
  std::shared_ptr<PFObject> copyObject() const override { return std::const_pointer_cast<PFObject>(shared_from_this()); }

 private:
  std::shared_ptr<LVMSwitchActiveClassAlertViewModel> alert_;
};
}  // namespace

std::shared_ptr<LVMAlertViewModel> LVMClassSessionViewModelFactory::switchAlertForCourse(
    const FWFControlGroupIdentifierRef& courseIdentifier) {
  auto alert = alertToSwitchToCourseWith(courseIdentifier);
  if (!alert) return nullptr;
  return std::make_shared<LVMSwitchActiveClassAlertAsAlertViewModel>(std::move(alert));
}

void LVMClassSessionViewModelFactory::prepareToStartCourseWith(const FWFControlGroupIdentifierRef& courseIdentifier) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(courseIdentifier != nullptr);
  const auto active = LVM::WB()->activeCourseIdentifierController()->activeCourseIdentifier();
  // Does nothing when no course is active or when the requested course is the active one, so
  // restarting a course leaves its own flame lit.
  if (active && !active->isEqual(*courseIdentifier)) extinguishAllFlames();
}

void LVMClassSessionViewModelFactory::extinguishAllFlames() {
  // Strong references are collected before any flame goes out. Extinguishing can run handlers that
  // release whiteboards or come back into this factory, and by then the walk over the map is
  // finished and each whiteboard in the list is still held.
  std::vector<std::shared_ptr<LVMClassSessionWhiteboard>> live;
  for (const auto& [identifier, weakWhiteboard] : whiteboardsByCourseIdentifier_)
    if (auto whiteboard = weakWhiteboard.lock()) live.push_back(std::move(whiteboard));
  for (const auto& whiteboard : live) whiteboard->flame()->extinguish();
}
