#pragma once
// Between the class's member grid and the daemon's stored display settings:
// the first auxiliary info that arrives sets the zoom state and the
// selection controller's display mode once (nothing is written back) and
// marks the state loaded; later arrivals, this window's own writes among
// them, are ignored. Every later change of mode or zoom made here is
// written to the daemon; a failed write is only logged. "displayMode" and
// "hasLoadedInitialState" are observable. Main thread.

#include <cstdint>
#include <memory>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeys.h"
#include "LessonaryViewModelKit/members/grid/LVMCollectionViewStatePipelineProtocol.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFObservable.h"

class KXTRemoteTaskOperation;
class LVMClassMemberSelectionController;
class LVMCourseAuxiliaryInfoController;
class MXKMentorixDaemonProxy;

class LVMCollectionViewStatePipeline : public PFObject,
                                       public PFObservable,
                                       public LVMCollectionViewStatePipelineProtocol {
 public:
  static std::shared_ptr<LVMCollectionViewStatePipeline> initWithSelectionControllerDaemonProxy(
      std::shared_ptr<LVMClassMemberSelectionController> selectionController,
      std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy);
  LVMCollectionViewStatePipeline(std::shared_ptr<LVMClassMemberSelectionController> selectionController,
                                 std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy);
  std::string className() const override { return "LVMCollectionViewStatePipeline"; }

  std::uint64_t displayMode() const override;
  void updateDisplayMode(std::uint64_t displayMode);
  std::shared_ptr<const MXKZoomableCollectionViewState> zoomState() const override { return zoomState_; }
  void setZoomState(std::shared_ptr<const MXKZoomableCollectionViewState> state) override;
  bool hasLoadedInitialState() const override { return hasLoadedInitialState_; }
  PFObservable& observable() override { return *this; }

  const std::shared_ptr<LVMCourseAuxiliaryInfoController>& auxiliaryInfoController() const { return controller_; }
  const std::shared_ptr<LVMClassMemberSelectionController>& selectionController() const { return selectionController_; }

  // Observable keys: observableKeys() in the .cpp; the display mode is the
  // selection controller's.
  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;

 private:
  void start();
  void auxiliaryInfoDidChange();
  void write(const std::shared_ptr<KXTRemoteTaskOperation>& operation);

  bool hasLoadedInitialState_ = false;
  std::shared_ptr<const MXKZoomableCollectionViewState> zoomState_;
  std::shared_ptr<LVMCourseAuxiliaryInfoController> controller_;
  std::shared_ptr<LVMClassMemberSelectionController> selectionController_;
  std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy_;
  PFCancelableRef infoObservation_;
  LVMObservableKeys keys_{*this, observableKeys()};
};
