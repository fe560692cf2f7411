#pragma once
// The collection view of the member grid: its display mode and zoom state
// (those of the class-session screen's pipeline), the screenshot poll
// interval for a number of visible screens, and the pinchable layout it
// hands to the first view that asks (held weakly: the view owns it). Zoom
// states are written to the pipeline 0.1 s after the last change, so a
// burst of changes writes once; zoom menu commands work in screens mode
// only. "displayMode", "hasLoadedSavedState" and "zoomState" are observable
// and follow the pipeline's. Main thread.

#include <memory>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeys.h"
#include "LessonaryViewModelKit/foundation/uikit/menus/LVMSystemMenuViewModel.h"
#include "LessonaryViewModelKit/members/grid/LVMCollectionViewStatePipelineProtocol.h"
#include "LessonaryViewModelKit/members/layout/LVMCollectionViewLayoutConstraints.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFObservable.h"
#include "platform/lessonarykit/LSKCancelable.h"

class LVMConcretePinchableCollectionViewLayoutViewModel;
class MXKCollectionView;

class LVMConcreteClassMemberCollectionViewModel : public PFObject,
                                                  public PFObservable,
                                                  public LVMSystemMenuElementTargetProviding,
                                                  public LVMSystemMenuElementPerforming {
 public:
  static constexpr double kPersistZoomStateDelay = 0.1;

  explicit LVMConcreteClassMemberCollectionViewModel(std::shared_ptr<LVMCollectionViewStatePipelineProtocol> pipeline);
  ~LVMConcreteClassMemberCollectionViewModel() override;

  const std::shared_ptr<LVMCollectionViewStatePipelineProtocol>& statePipeline() const { return pipeline_; }
  std::uint64_t displayMode() const { return pipeline_->displayMode(); }
  bool hasLoadedSavedState() const { return pipeline_->hasLoadedInitialState(); }
  std::shared_ptr<const MXKZoomableCollectionViewState> zoomState() const { return pipeline_->zoomState(); }
  void setZoomState(std::shared_ptr<const MXKZoomableCollectionViewState> state);
  void persistZoomState(std::shared_ptr<const MXKZoomableCollectionViewState> state);

  std::shared_ptr<LVMConcretePinchableCollectionViewLayoutViewModel> layoutViewModelForCollectionViewWithLayoutConstraints(
      const std::shared_ptr<MXKCollectionView>& collectionView, const LVMCollectionViewLayoutConstraints& constraints);
  std::shared_ptr<LVMConcretePinchableCollectionViewLayoutViewModel> layoutViewModel() const {
    return layoutViewModel_.lock();
  }
  // max(0.4, 0.4 + 0.3 n / 30) seconds, in the single-precision constants
  // the screens have always used.
  static double screenshotPollIntervalForVisibleCellCount(std::size_t count);

  void zoomIn();
  void zoomOut();
  void resetZoom();

  std::shared_ptr<LVMSystemMenuElementPerforming> targetForSystemMenuAction(const std::string& action) override;
  bool canPerformSystemMenuAction(const std::string& action) const override;
  void performSystemMenuAction(const std::string& action) override;

  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;

 private:
  std::shared_ptr<LVMCollectionViewStatePipelineProtocol> pipeline_;
  std::weak_ptr<LVMConcretePinchableCollectionViewLayoutViewModel> layoutViewModel_;
  LSKCancelableRef persistZoomStateTimer_;
  LVMObservableKeys keys_{*this, observableKeys()};
};
