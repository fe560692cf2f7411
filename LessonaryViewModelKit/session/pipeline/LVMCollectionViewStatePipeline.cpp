/*
 * Joins the display mode held by the selection controller and the zoom state held here with the
 * course's auxiliary info. Incoming info passes through auxiliaryInfoDidChange(), which takes
 * effect once and bypasses the writing setters. Local changes pass through updateDisplayMode() and
 * setZoomState(), which drop equal values, apply the change at once and then queue an update
 * without waiting for its result.
 */
#include "LessonaryViewModelKit/session/pipeline/LVMCollectionViewStatePipeline.h"

#include "LessonaryViewModelKit/members/selection/LVMClassMemberSelectionController.h"
#include "LessonaryViewModelKit/session/pipeline/LVMCourseAuxiliaryInfoController.h"
#include "MentorixKit/client/MXKClassSessionController.h"
#include "MentorixKit/core/graphics/MXKZoomableCollectionViewState.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/foundation/PFAssert.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"

// Pipelines are made here because the constructor alone leaves controller_ null, and both writing
// setters dereference it.
std::shared_ptr<LVMCollectionViewStatePipeline> LVMCollectionViewStatePipeline::initWithSelectionControllerDaemonProxy(
    std::shared_ptr<LVMClassMemberSelectionController> selectionController,
    std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy) {
  auto pipeline = std::make_shared<LVMCollectionViewStatePipeline>(std::move(selectionController), std::move(daemonProxy));
  pipeline->start();
  return pipeline;
}

LVMCollectionViewStatePipeline::LVMCollectionViewStatePipeline(
    std::shared_ptr<LVMClassMemberSelectionController> selectionController,
    std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy)
    : zoomState_(std::make_shared<MXKZoomableCollectionViewState>()),
      selectionController_(std::move(selectionController)),
      daemonProxy_(std::move(daemonProxy)) {
  PF_PARAMETER_ASSERT(selectionController_ != nullptr);
}

void LVMCollectionViewStatePipeline::start() {
  // The info controller begins its first fetch while it is being made.
  controller_ = LVMCourseAuxiliaryInfoController::initWithCourseIdentifierDaemonProxy(
      selectionController_->classSessionController()->courseIdentifier(), daemonProxy_);
  infoObservation_ = controller_->addObserver("auxiliaryInfo", PFKeyValueObservingOptionNew,
                                              [this](const PFKeyValueChange&) { auxiliaryInfoDidChange(); });
}

std::uint64_t LVMCollectionViewStatePipeline::displayMode() const { return selectionController_->displayMode(); }

void LVMCollectionViewStatePipeline::auxiliaryInfoDidChange() {
  // The flag is set at the end of the first pass, so a later fetch cannot overwrite what the user
  // has since changed.
  if (hasLoadedInitialState_) return;
  const auto& info = controller_->auxiliaryInfo();
  // Assigned directly, as setZoomState() would write the value back to the daemon. Missing info
  // replaces the default state made in the constructor with null.
  zoomState_ = info ? info->classMemberCollectionViewZoomState() : nullptr;
  // Missing info leaves the mode at 0, and the state still counts as loaded.
  std::uint64_t stored = 0;
  if (info) {
    const auto value = info->classMemberDisplayMode().integerValue();
    // Only the two modes the grid knows; anything else the daemon kept
    // reads as student images.
    if (value == LVMClassMemberDisplayModeScreens) stored = LVMClassMemberDisplayModeScreens;
  }
  // Goes straight to the selection controller, since updateDisplayMode() would send the stored
  // mode back. The comparison avoids setting a mode that is already in place.
  if (stored != selectionController_->displayMode()) selectionController_->setDisplayMode(stored);
  // Announced last, so an observer of this key finds the zoom state and display mode already in
  // place.
  setValueAnnouncing("hasLoadedInitialState", hasLoadedInitialState_, true);
}

void LVMCollectionViewStatePipeline::updateDisplayMode(std::uint64_t displayMode) {
  PF_ASSERT_MAIN_THREAD();
  // Choosing the current mode again sends no request.
  if (displayMode == this->displayMode()) return;
  selectionController_->setDisplayMode(displayMode);
  write(controller_->operationToUpdateDisplayMode(displayMode));
}

void LVMCollectionViewStatePipeline::setZoomState(std::shared_ptr<const MXKZoomableCollectionViewState> state) {
  PF_ASSERT_MAIN_THREAD();
  // The pointer comparison also covers two null states. Two distinct but equal states count as no
  // change, while going from null to a state, or back, is a change and is written.
  if (state == zoomState_ || (state && zoomState_ && state->isEqual(*zoomState_))) return;
  setValueAnnouncing("zoomState", zoomState_, std::move(state));
  // Reads the member because the parameter was moved from in the line above.
  write(controller_->operationToUpdateZoomState(zoomState_));
}

void LVMCollectionViewStatePipeline::write(const std::shared_ptr<KXTRemoteTaskOperation>& operation) {
  if (!operation) return;
  // The handler captures nothing and only logs. A failed write does not roll back the local value.
  operation->addTargetSelectorForOperationEvents(
      shared_from_this(),
      [](const std::shared_ptr<KXTOperation>& finished) {
        if (auto error = finished->error())
          mxk_lessonaryGeneral().error("Update course auxiliary info operation failed. Error: %{public}@",
                                       error->verboseDescription());
      },
      KXTOperationEventFinished);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
}

const LVMObservableKeyTable& LVMCollectionViewStatePipeline::observableKeys() {
  using Pipeline = LVMCollectionViewStatePipeline;
  // Built once and shared by all pipelines. The path given for "displayMode" runs through the
  // "selectionController" link, which ties the key to the mode that controller holds.
  static const LVMObservableKeyTable table =
      LVMObservableKeyList<Pipeline>()
          .key("hasLoadedInitialState", &Pipeline::hasLoadedInitialState)
          .key("displayMode", &Pipeline::displayMode, {"selectionController.displayMode"})
          // Made with the pipeline and kept for its life.
          .link("selectionController",
                [](const Pipeline& pipeline) -> PFObservable* { return pipeline.selectionController_.get(); })
          .done("LVMCollectionViewStatePipeline");
  return table;
}

PFValue LVMCollectionViewStatePipeline::valueForKey(std::string_view key) const {
  // Keys in the table are answered first; any other key falls through to the base class.
  if (auto value = keys_.valueForKey(key)) return *value;
  return PFObservable::valueForKey(key);
}

std::set<std::string> LVMCollectionViewStatePipeline::keyPathsForValuesAffectingKey(std::string_view key) const {
  // The returned set is empty because dependencies between keys are declared in the table and
  // handled through keys_, which has to hear of the key here.
  keys_.keyWillBeObserved(key);
  return {};
}
