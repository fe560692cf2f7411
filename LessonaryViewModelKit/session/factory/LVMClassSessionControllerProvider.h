#pragma once
// Hands out the class-session controller of a course. While at least one
// caller holds a caching request (the classes list while it shows), it keeps
// a controller for every course of the courses list, following the list as
// it changes, so a class opened from the list finds its controller warm.
// Without caching requests every call makes a new controller. One per
// registry (LVM::WB()->classSessionControllerProvider()). Main thread.

#include <map>
#include <memory>

#include "LessonaryViewModelKit/foundation/session/LVMClassSessionStarting.h"
#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFObject.h"

class MXKClassSessionController;

class LVMClassSessionControllerProvider : public PFObject, public LVMClassSessionControllerCaching {
 public:
  LVMClassSessionControllerProvider() = default;
  std::string className() const override { return "LVMClassSessionControllerProvider"; }

  std::shared_ptr<MXKClassSessionController> classSessionControllerFor(const FWFControlGroupIdentifierRef& courseIdentifier);
  // One caching request, taken back by cancelling the result once (a second
  // cancel, or one after the provider went, does nothing). Releasing the
  // result without cancelling it keeps the request counted.
  [[nodiscard]] PFCancelableRef startCachingClassSessionControllers() override;

  // What tests look at.
  std::size_t cachedControllerCount() const { return cachedControllersByIdentifier_.size(); }
  long countOfRequestsToCache() const { return countOfRequestsToCache_; }

 private:
  struct IdentifierLess {
    bool operator()(const FWFControlGroupIdentifierRef& a, const FWFControlGroupIdentifierRef& b) const;
  };
  std::shared_ptr<MXKClassSessionController> makeController(const FWFControlGroupIdentifierRef& courseIdentifier);
  void updateCachedClassSessionControllers();
  void stopCaching();

  std::map<FWFControlGroupIdentifierRef, std::shared_ptr<MXKClassSessionController>, IdentifierLess>
      cachedControllersByIdentifier_;
  long countOfRequestsToCache_ = 0;
  PFCancelableRef didFinishFetchSubscription_;
  PFCancelableRef deepCoursesSubscription_;
};
