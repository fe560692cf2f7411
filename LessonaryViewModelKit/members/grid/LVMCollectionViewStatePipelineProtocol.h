#pragma once
// The collection state of the class-session screen that the member grid
// reads and writes: the display mode (0 student images, 2 screens), the
// zoom state kept with the class, and whether the saved state has loaded.
// "displayMode" and "hasLoadedInitialState" are observable on
// `observable()`. The class-session screen implements it. Main thread.

#include <cstdint>
#include <memory>

class MXKZoomableCollectionViewState;
class PFObservable;

enum LVMClassMemberDisplayMode : std::uint64_t {
  LVMClassMemberDisplayModeStudentImages = 0,
  LVMClassMemberDisplayModeScreens = 2,
};

class LVMCollectionViewStatePipelineProtocol {
 public:
  virtual ~LVMCollectionViewStatePipelineProtocol() = default;
  virtual std::uint64_t displayMode() const = 0;
  virtual std::shared_ptr<const MXKZoomableCollectionViewState> zoomState() const = 0;
  // A different value is kept with the class.
  virtual void setZoomState(std::shared_ptr<const MXKZoomableCollectionViewState> state) = 0;
  virtual bool hasLoadedInitialState() const = 0;
  virtual PFObservable& observable() = 0;
};
