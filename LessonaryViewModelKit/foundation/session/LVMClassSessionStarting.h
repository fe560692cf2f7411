#pragma once
// What the modules below the session call of the class-session lifecycle:
// starting a course's class (the class-session view-model factory) and
// keeping class-session controllers warm while the classes show (the
// controller provider). The session module implements both and hands them
// to the registry (LVM::WB()->classSessionStarting(),
// classSessionControllerCaching()); the view models it hands back are held
// by pointer only. Main thread.

#include <memory>

#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFCancelable.h"

class LVMAlertViewModel;
class LVMClassSessionViewModel;

class LVMClassSessionStarting {
 public:
  virtual ~LVMClassSessionStarting() = default;
  // The course's escrowed class-session view model, or a new one.
  virtual std::shared_ptr<LVMClassSessionViewModel> makeClassSessionViewModelFor(
      const FWFControlGroupIdentifierRef& courseIdentifier) = 0;
  // Ends that course's class, if it runs.
  virtual void extinguishFlameFor(const FWFControlGroupIdentifierRef& courseIdentifier) = 0;
  // A start is under way: no other start is taken.
  virtual bool isClassStarting() = 0;
  // The texts confirming that starting this course ends the active one; none
  // when no other course is active.
  virtual std::shared_ptr<LVMAlertViewModel> switchAlertForCourse(
      const FWFControlGroupIdentifierRef& courseIdentifier) = 0;
  // Ends the other active class before this one starts.
  virtual void prepareToStartCourseWith(const FWFControlGroupIdentifierRef& courseIdentifier) = 0;
};

class LVMClassSessionControllerCaching {
 public:
  virtual ~LVMClassSessionControllerCaching() = default;
  // One caching request, taken back by cancelling the result.
  [[nodiscard]] virtual PFCancelableRef startCachingClassSessionControllers() = 0;
};
