/*
 * Computes the item size, column count and side insets of a pinchable grid and writes them to a
 * flow layout. Sizes come from scaling an item and holding it between the smallest and the
 * largest; the column count follows from the width, and the space left over widens the insets.
 * Pinches and zoom steps pass through the same update, which either changes the layout in place or
 * has the delegate animate it. numColumns_ must be set before that update, as the insets are
 * worked out from it. The preferred zoom level survives size changes, so updateLayout() can
 * rebuild the item size from it.
 */
#include "LessonaryViewModelKit/members/layout/LVMConcretePinchableCollectionViewLayoutViewModel.h"

#include <algorithm>
#include <cmath>

#include "MentorixKit/core/primitives/MXKCollectionView.h"
#include "MentorixKit/core/primitives/MXKCollectionViewFlowLayout.h"
#include "MentorixKit/core/primitives/MXKCollectionViewPrimitives.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/primitives/MXKUIPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "platform/foundation/PFAssert.h"

namespace {
// A width that the scale of a column step lands on may come out a rounding
// error wider than the column it aims at.
constexpr double kColumnTolerance = 1e-9;
}  // namespace

LVMConcretePinchableCollectionViewLayoutViewModel::LVMConcretePinchableCollectionViewLayoutViewModel(
    std::shared_ptr<MXKCollectionView> collectionView, LVMCollectionViewLayoutConstraints constraints)
    : collectionView_(std::move(collectionView)), constraints_(constraints) {
  PF_ASSERT(collectionView_, "Invalid parameter not satisfying: %@", std::string("collectionView"));
  layout_ = makeCollectionViewLayout();
  resetLayout();
}

// Starts from the smallest item and the plain insets; updateLayoutWithItemSize() puts the current
// size and widened insets on top.
std::shared_ptr<MXKCollectionViewFlowLayout> LVMConcretePinchableCollectionViewLayoutViewModel::makeCollectionViewLayout()
    const {
  auto layout = MXK::P()->UI()->collectionView()->makeFlowLayout();
  layout->setItemSize(constraints_.minItemSize);
  layout->setMinimumLineSpacing(constraints_.minLineSpacing);
  layout->setMinimumInteritemSpacing(constraints_.minInteritemSpacing);
  layout->setSectionInset(constraints_.collectionViewSectionInset);
  return layout;
}

// The width left inside both pairs of insets: a 1000 wide view with 10 and 20 on each side leaves
// 940. Never negative, even when the insets exceed the view.
double LVMConcretePinchableCollectionViewLayoutViewModel::contentViewWidth() const {
  const MXKEdgeInsets& content = constraints_.collectionViewContentInset;
  const MXKEdgeInsets& section = constraints_.collectionViewSectionInset;
  return std::max(0.0, collectionView_->size().width - (content.left + content.right + section.left + section.right));
}

double LVMConcretePinchableCollectionViewLayoutViewModel::contentViewHeight() const {
  const double height = collectionView_->size().height;
  // A view without a height yet counts as one smallest item high.
  if (height == 0) return constraints_.minItemSize.height;
  return height - 2 * constraints_.minLineSpacing;
}

// Grows the smallest item, at its own aspect ratio, to the shorter side of the content. A 200 by
// 150 item in 940 by 680 is bound by the height and becomes about 907 by 680; in 600 by 900 it
// becomes 600 by 450.
PFSize LVMConcretePinchableCollectionViewLayoutViewModel::maxItemSize() const {
  const PFSize min = constraints_.minItemSize;
  const double width = contentViewWidth();
  const double height = contentViewHeight();
  // Without two positive sides there is no ratio to keep, and the divisions below would fail.
  if (min.width <= 0 || min.height <= 0) return min;
  if (width < height) return {width, width * min.height / min.width};
  return {height * min.width / min.height, height};
}

std::int64_t LVMConcretePinchableCollectionViewLayoutViewModel::zoomLevel() const {
  const double minWidth = constraints_.minItemSize.width;
  if (minWidth <= 0) return 100;
  // Rounds down to a whole percentage. A width of 230 over 200 computes as slightly under 115,
  // which the tolerance keeps from dropping to 114.
  return static_cast<std::int64_t>(std::floor(layout_->itemSize().width / minWidth * 100 + kColumnTolerance));
}

// Whole items that fit side by side, spacing not counted: 940 over 200 is 4.7, so 4 columns.
std::int64_t LVMConcretePinchableCollectionViewLayoutViewModel::numberOfColumnsForItemSize(PFSize size) const {
  if (size.width <= 0) return 0;
  return static_cast<std::int64_t>(std::floor(contentViewWidth() / size.width + kColumnTolerance));
}

PFSize LVMConcretePinchableCollectionViewLayoutViewModel::itemSizeScaledBy(PFSize size, double scale) const {
  PFSize scaled{size.width * scale, size.height * scale};
  const PFSize max = maxItemSize();
  const PFSize min = constraints_.minItemSize;
  // One side reaching its bound replaces the whole size, which keeps the aspect ratio. The
  // smallest item is tested last, so it wins when the view is too small even for that.
  if (!(scaled.width < max.width && scaled.height < max.height)) scaled = max;
  if (!(scaled.width > min.width && scaled.height > min.height)) scaled = min;
  return scaled;
}

// Shares the leftover width among the gaps and both edges, less one point per edge. With 940 wide
// content and four 200 wide items, 140 over 5 less 1 adds 27 to each side inset. It starts from
// the constraints' inset, so repeated updates do not add up.
void LVMConcretePinchableCollectionViewLayoutViewModel::updateLayoutWithItemSize(MXKCollectionViewFlowLayout& layout,
                                                                                 PFSize size) const {
  layout.setItemSize(size);
  const double columns = static_cast<double>(numColumns_);
  const double spare = (contentViewWidth() - size.width * columns) / (columns + 1) - 1.0;
  MXKEdgeInsets inset = constraints_.collectionViewSectionInset;
  inset.left += spare;
  inset.right += spare;
  layout.setSectionInset(inset);
}

void LVMConcretePinchableCollectionViewLayoutViewModel::updateLayoutWithItemSizeAnimated(PFSize size, bool animated) {
  if (!animated) {
    updateLayoutWithItemSize(*layout_, size);
    return;
  }
  auto delegate = delegate_.lock();
  if (createsNewLayout_) {
    // layout_ is replaced before the delegate is told, so a pointer taken earlier from layout() no
    // longer follows later changes.
    layout_ = makeCollectionViewLayout();
    updateLayoutWithItemSize(*layout_, size);
    if (delegate) delegate->pinchableCollectionViewLayoutViewModelWantsAnimatedTransitionToNewLayout(*this, layout_);
    return;
  }
  updateLayoutWithItemSize(*layout_, size);
  if (delegate) delegate->pinchableCollectionViewLayoutViewModelWantsAnimatedTransition(*this);
}

void LVMConcretePinchableCollectionViewLayoutViewModel::resetLayout() {
  const PFSize viewSize = collectionView_->size();
  // Before the view has a size nothing is touched; the layout keeps the values it was made with.
  if (viewSize.width == 0 && viewSize.height == 0) return;
  numColumns_ = numberOfColumnsForItemSize(constraints_.minItemSize);
  updateLayoutWithItemSizeAnimated(constraints_.minItemSize, false);
  preferredZoomLevel_ = zoomLevel();
}

void LVMConcretePinchableCollectionViewLayoutViewModel::updateLayout() {
  // Works from the preferred level, which is not overwritten here. An item capped by a small view
  // therefore gets its size back when the view grows again.
  const PFSize size = itemSizeScaledBy(constraints_.minItemSize, scaleForZoomLevel(preferredZoomLevel_));
  const std::int64_t columns = numberOfColumnsForItemSize(size);
  const bool animated = columns != numColumns_;
  numColumns_ = columns;
  updateLayoutWithItemSizeAnimated(size, animated);
}

void LVMConcretePinchableCollectionViewLayoutViewModel::zoomWithPinchEvent(const LVMPinchEvent& event) {
  if (event.state == LVMPinchEventBegan) itemSizeAtPinchBegin_ = layout_->itemSize();
  if (event.state == LVMPinchEventEnded) {
    if (auto delegate = delegate_.lock()) delegate->pinchableCollectionViewLayoutViewModelDidFinishZooming(*this);
  }
  // The scale is relative to the start of the gesture: from 200 wide, scales of 1.2 and then 1.5
  // give 240 and 300, not 360.
  const PFSize size = itemSizeScaledBy(itemSizeAtPinchBegin_, event.scale);
  if (size == layout_->itemSize()) return;
  const std::int64_t columns = numberOfColumnsForItemSize(size);
  // Only a change in the number of columns is animated; within the same count items resize in
  // place.
  const bool changed = columns != numColumns_;
  if (changed) numColumns_ = columns;
  updateLayoutWithItemSizeAnimated(size, changed);
  preferredZoomLevel_ = zoomLevel();
}

// Scales from the current item size, and leaves preferredZoomLevel_ to the caller.
void LVMConcretePinchableCollectionViewLayoutViewModel::zoomWithScaleAnimated(double scale, bool animated) {
  const PFSize size = itemSizeScaledBy(layout_->itemSize(), scale);
  if (size == layout_->itemSize()) return;
  numColumns_ = numberOfColumnsForItemSize(size);
  updateLayoutWithItemSizeAnimated(size, animated);
}

// For 3 columns in 940 the target is about 313, a scale of 1.57 from 200. The count that the
// smallest item already gives aims at that item's width instead of an equal share: 4 columns aim
// at 200, not 235.
double LVMConcretePinchableCollectionViewLayoutViewModel::scaleToApplyForTargetNumberOfColumns(std::int64_t columns) const {
  double target;
  if (columns == 1) {
    target = maxItemSize().width;
  } else if (numberOfColumnsForItemSize(constraints_.minItemSize) == columns) {
    target = constraints_.minItemSize.width;
  } else {
    target = contentViewWidth() / static_cast<double>(columns);
  }
  const double current = layout_->itemSize().width;
  return current > 0 ? target / current : 1.0;
}

void LVMConcretePinchableCollectionViewLayoutViewModel::zoomToColumns(std::int64_t columns) {
  // Also keeps a zero count out of the division that finds the target width.
  if (columns < 1) return;
  zoomWithScaleAnimated(scaleToApplyForTargetNumberOfColumns(columns), true);
  if (auto delegate = delegate_.lock()) delegate->pinchableCollectionViewLayoutViewModelDidFinishZooming(*this);
  preferredZoomLevel_ = zoomLevel();
}

void LVMConcretePinchableCollectionViewLayoutViewModel::zoomIn() {
  if (numColumns_ == 1) return;
  // Counted from the item size in use, so each step moves on from what is shown.
  zoomToColumns(numberOfColumnsForItemSize(layout_->itemSize()) - 1);
}

void LVMConcretePinchableCollectionViewLayoutViewModel::zoomOut() {
  if (layout_->itemSize() == constraints_.minItemSize) return;
  zoomToColumns(numberOfColumnsForItemSize(layout_->itemSize()) + 1);
}

void LVMConcretePinchableCollectionViewLayoutViewModel::setZoomLevel(std::int64_t level) {
  zoomWithScaleAnimated(scaleForZoomLevel(level), false);
  // Kept as asked for, not as held to the bounds, so updateLayout() can reach it once the view
  // allows.
  preferredZoomLevel_ = level;
}
