/*
 * Sits between the member grid and the collection state kept with the class. Zoom changes flow to
 * the pipeline after a delay that each new change restarts, so a quick run of them ends in one
 * write. Menu actions flow the other way, through the zoom methods to the layout, and act only in
 * screens mode. Observers of this object's keys are served from the pipeline through the
 * "statePipeline" link.
 */
#include "LessonaryViewModelKit/members/grid/LVMConcreteClassMemberCollectionViewModel.h"

#include <algorithm>

#include "LessonaryViewModelKit/members/layout/LVMConcretePinchableCollectionViewLayoutViewModel.h"
#include "MentorixKit/core/graphics/MXKZoomableCollectionViewState.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "platform/foundation/PFAssert.h"
#include "platform/lessonarykit/LSKTimerPrimitives.h"

LVMConcreteClassMemberCollectionViewModel::LVMConcreteClassMemberCollectionViewModel(
    std::shared_ptr<LVMCollectionViewStatePipelineProtocol> pipeline)
    : pipeline_(std::move(pipeline)) {
  // The methods below use the pipeline without testing it for null.
  PF_ASSERT(pipeline_, "Invalid parameter not satisfying: %@", std::string("statePipeline"));
}

LVMConcreteClassMemberCollectionViewModel::~LVMConcreteClassMemberCollectionViewModel() {
  // A zoom state still waiting out its delay is dropped here, not written.
  if (persistZoomStateTimer_) persistZoomStateTimer_->cancel();
}

// The interval grows with the number of visible cells: about 0.4 for none, 0.55 for 15 and 0.7 for
// 30. It is not capped there, so 60 cells give about 1.0.
double LVMConcreteClassMemberCollectionViewModel::screenshotPollIntervalForVisibleCellCount(std::size_t count) {
  const double base = static_cast<double>(0.4f);
  const double range = static_cast<double>(0.7f - 0.4f);
  return std::max(base, base + range * static_cast<double>(count) / 30.0);
}

std::shared_ptr<LVMConcretePinchableCollectionViewLayoutViewModel>
LVMConcreteClassMemberCollectionViewModel::layoutViewModelForCollectionViewWithLayoutConstraints(
    const std::shared_ptr<MXKCollectionView>& collectionView, const LVMCollectionViewLayoutConstraints& constraints) {
  // While the earlier layout lives it is returned and both arguments are ignored. Only a weak
  // pointer is kept, so the caller must hold the layout; once it is gone, the next call builds
  // another.
  if (auto existing = layoutViewModel_.lock()) return existing;
  auto layout = std::make_shared<LVMConcretePinchableCollectionViewLayoutViewModel>(collectionView, constraints);
  layoutViewModel_ = layout;
  return layout;
}

void LVMConcreteClassMemberCollectionViewModel::setZoomState(std::shared_ptr<const MXKZoomableCollectionViewState> state) {
  PF_ASSERT_MAIN_THREAD();
  const auto current = pipeline_->zoomState();
  // The pointer test also covers two nulls, and isEqual() runs only when both states exist.
  if (state == current || (state && current && state->isEqual(*current))) return;
  if (persistZoomStateTimer_) persistZoomStateTimer_->cancel();
  // Held weakly, so a waiting timer does not keep this object alive.
  std::weak_ptr<LVMConcreteClassMemberCollectionViewModel> weak = sharedAs<LVMConcreteClassMemberCollectionViewModel>();
  persistZoomStateTimer_ = MXK::P()->timer()->scheduleTimerWithIdentifierTimeIntervalFireHandler(
      "LVMConcreteClassMemberCollectionViewModel.persistZoomState", kPersistZoomStateDelay, [weak, state] {
        if (auto self = weak.lock()) {
          // Cleared before the write, so a call to setZoomState() that the write sets off finds no
          // spent timer to cancel.
          self->persistZoomStateTimer_.reset();
          self->persistZoomState(state);
        }
      });
}

void LVMConcreteClassMemberCollectionViewModel::persistZoomState(
    std::shared_ptr<const MXKZoomableCollectionViewState> state) {
  pipeline_->setZoomState(std::move(state));
}

void LVMConcreteClassMemberCollectionViewModel::zoomIn() {
  if (displayMode() != LVMClassMemberDisplayModeScreens) return;
  // With no layout alive the call does nothing.
  if (auto layout = layoutViewModel_.lock()) layout->zoomIn();
}

void LVMConcreteClassMemberCollectionViewModel::zoomOut() {
  if (displayMode() != LVMClassMemberDisplayModeScreens) return;
  if (auto layout = layoutViewModel_.lock()) layout->zoomOut();
}

void LVMConcreteClassMemberCollectionViewModel::resetZoom() {
  if (displayMode() != LVMClassMemberDisplayModeScreens) return;
  if (auto layout = layoutViewModel_.lock()) layout->resetLayout();
}

bool LVMConcreteClassMemberCollectionViewModel::canPerformSystemMenuAction(const std::string& action) const {
  // The zoom methods test the mode again, so performing an action directly in another mode has no
  // effect either.
  if (displayMode() != LVMClassMemberDisplayModeScreens) return false;
  return action == LVMSystemMenuAction::zoomIn || action == LVMSystemMenuAction::zoomOut ||
         action == LVMSystemMenuAction::resetZoom;
}

void LVMConcreteClassMemberCollectionViewModel::performSystemMenuAction(const std::string& action) {
  // An action other than these three is ignored.
  if (action == LVMSystemMenuAction::zoomIn) return zoomIn();
  if (action == LVMSystemMenuAction::zoomOut) return zoomOut();
  if (action == LVMSystemMenuAction::resetZoom) return resetZoom();
}

std::shared_ptr<LVMSystemMenuElementPerforming> LVMConcreteClassMemberCollectionViewModel::targetForSystemMenuAction(
    const std::string& action) {
  if (!canPerformSystemMenuAction(action)) return nullptr;
  return sharedAs<LVMConcreteClassMemberCollectionViewModel>();
}

const LVMObservableKeyTable& LVMConcreteClassMemberCollectionViewModel::observableKeys() {
  using Collection = LVMConcreteClassMemberCollectionViewModel;
  // Each path begins with the name of the link below, which leads to the pipeline's observable.
  // The names can differ: hasLoadedSavedState here follows hasLoadedInitialState there.
  static const LVMObservableKeyTable table =
      LVMObservableKeyList<Collection>()
          .key("displayMode", &Collection::displayMode, {"statePipeline.displayMode"})
          .key("hasLoadedSavedState", &Collection::hasLoadedSavedState, {"statePipeline.hasLoadedInitialState"})
          .key("zoomState", &Collection::zoomState, {"statePipeline.zoomState"})
          .link("statePipeline", [](const Collection& collection) -> PFObservable* {
            return &collection.pipeline_->observable();
          })
          .done("LVMConcreteClassMemberCollectionViewModel");
  return table;
}

PFValue LVMConcreteClassMemberCollectionViewModel::valueForKey(std::string_view key) const {
  // Keys missing from the table go to the base class.
  if (auto value = keys_.valueForKey(key)) return *value;
  return PFObservable::valueForKey(key);
}

std::set<std::string> LVMConcreteClassMemberCollectionViewModel::keyPathsForValuesAffectingKey(std::string_view key) const {
  // The paths are listed in the table, so keys_ is told of the observation and none are returned
  // here.
  keys_.keyWillBeObserved(key);
  return {};
}
