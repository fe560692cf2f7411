#include "platform/deskframe/DFStackView.h"

#include <algorithm>

void DFStackView::addViewInGravity(const std::shared_ptr<DFView>& view, Gravity gravity) {
  removeView(view);
  arranged_.emplace_back(view, gravity);
  addSubview(view);
}

void DFStackView::removeView(const std::shared_ptr<DFView>& view) {
  auto found = std::find_if(arranged_.begin(), arranged_.end(), [&](const auto& entry) { return entry.first == view; });
  if (found == arranged_.end()) return;
  arranged_.erase(found);
  view->removeFromSuperview();
}

std::vector<std::shared_ptr<DFView>> DFStackView::viewsInGravity(Gravity gravity) const {
  std::vector<std::shared_ptr<DFView>> views;
  for (const auto& [view, viewGravity] : arranged_) {
    if (viewGravity == gravity) views.push_back(view);
  }
  return views;
}

std::vector<std::shared_ptr<DFView>> DFStackView::views() const {
  std::vector<std::shared_ptr<DFView>> all;
  for (Gravity gravity : {Gravity::leading, Gravity::center, Gravity::trailing}) {
    for (auto& view : viewsInGravity(gravity)) all.push_back(view);
  }
  return all;
}

void DFStackView::setCustomSpacingAfterView(double spacing, const std::shared_ptr<DFView>& view) {
  customSpacing_[view.get()] = spacing;
}

std::optional<double> DFStackView::customSpacingAfterView(const std::shared_ptr<DFView>& view) const {
  auto found = customSpacing_.find(view.get());
  if (found == customSpacing_.end()) return std::nullopt;
  return found->second;
}

double DFStackView::gap(const std::shared_ptr<DFView>& after) const {
  return customSpacingAfterView(after).value_or(spacing_);
}

double DFStackView::contentWidthInColumn(const DFView& view, double columnWidth) const {
  // Content (a label's text) keeps to the width the column was offered even
  // when a wider view widens the column: that is the room its neighbours
  // leave it. The column measures it there and lays it out there.
  if (!view.hasIntrinsicContentSize() || !offeredWidth_) return columnWidth;
  return std::min(columnWidth, *offeredWidth_);
}

PFSize DFStackView::measure(const std::vector<std::shared_ptr<DFView>>& views, double width,
                            std::vector<PFSize>* sizes) const {
  // A row's views are measured at the whole width (its bound: the
  // arrangement then gives each view what the others leave). A column is as
  // wide as its widest view at that width, and each view is measured at the
  // width the column then lays it out at.
  const bool horizontal = orientation_ == Orientation::horizontal;
  double columnWidth = width;
  if (!horizontal) {
    columnWidth = 0;
    for (const auto& view : views) {
      if (!view->isHidden()) columnWidth = std::max(columnWidth, view->fittingSizeForWidth(width).width);
    }
  }
  PFSize total;
  bool first = true;
  for (const auto& view : views) {
    if (view->isHidden()) {
      if (sizes) sizes->push_back({});
      continue;
    }
    const PFSize size = view->fittingSizeForWidth(horizontal ? width : contentWidthInColumn(*view, columnWidth));
    if (sizes) sizes->push_back(size);
    if (horizontal) {
      if (!first) total.width += spacing_;
      total.width += size.width;
      total.height = std::max(total.height, size.height);
    } else {
      total.width = std::max(total.width, size.width);
      total.height += size.height;
    }
    first = false;
  }
  if (!horizontal) {
    // Spacing after every shown view but the last.
    std::shared_ptr<DFView> previous;
    for (const auto& view : views) {
      if (view->isHidden()) continue;
      if (previous) total.height += gap(previous);
      previous = view;
    }
  }
  return total;
}

PFSize DFStackView::fittingSizeForWidth(double width) {
  offeredWidth_ = width;
  return measure(views(), width, nullptr);
}

namespace {
// The tightest bound that `view`'s own constraints put on its leading edge
// (at least) or its trailing edge (at most), in the stack's coordinates.
std::optional<double> edgeBound(const DFView& stack, const DFView& view, DFLayoutConstraint::Attribute attribute,
                                DFLayoutConstraint::Relation relation) {
  std::optional<double> bound;
  const double origin = stack.frameInRootView().origin.x;
  for (const auto& constraint : view.constraints()) {
    if (constraint->firstAttribute() != attribute || constraint->relation() != relation) continue;
    auto second = constraint->secondItem();
    if (!second) continue;
    const PFRect other = second->frameInRootView();
    double value = constraint->constantValue() - origin;
    switch (constraint->secondAttribute()) {
      case DFLayoutConstraint::Attribute::leading: value += other.origin.x * constraint->multiplier(); break;
      case DFLayoutConstraint::Attribute::trailing:
        value += (other.origin.x + other.size.width) * constraint->multiplier();
        break;
      default: continue;
    }
    const bool tighter = !bound || (relation == DFLayoutConstraint::Relation::greaterThanOrEqual ? value > *bound
                                                                                                 : value < *bound);
    if (tighter) bound = value;
  }
  return bound;
}
}  // namespace

void DFStackView::arrangeSubviews() {
  const PFSize bounds = frame().size;
  const bool horizontal = orientation_ == Orientation::horizontal;
  const auto all = views();
  // A row keeps its views inside the bounds their own edge constraints set
  // (the first view's least leading edge, the last one's greatest trailing
  // edge); a view that asks for its size gets what its neighbours leave
  // there. In a column, every view gets the column's width.
  double start = 0, end = bounds.width;
  std::vector<std::shared_ptr<DFView>> shownViews;
  for (const auto& view : all) {
    if (!view->isHidden()) shownViews.push_back(view);
  }
  if (horizontal && !shownViews.empty()) {
    using A = DFLayoutConstraint::Attribute;
    using R = DFLayoutConstraint::Relation;
    start = std::max(0.0, edgeBound(*this, *shownViews.front(), A::leading, R::greaterThanOrEqual).value_or(0));
    end = std::min(bounds.width, edgeBound(*this, *shownViews.back(), A::trailing, R::lessThanOrEqual).value_or(bounds.width));
  }
  double available = end - start;
  if (horizontal) {
    for (const auto& view : shownViews) available -= view->frame().size.width;
    available -= spacing_ * std::max(0, static_cast<int>(shownViews.size()) - 1);
  }
  for (Gravity gravity : {Gravity::leading, Gravity::center, Gravity::trailing}) {
    const auto views = viewsInGravity(gravity);
    std::vector<PFSize> sizes;
    for (const auto& view : views) {
      const double offered = horizontal ? std::max(0.0, available + view->frame().size.width)
                                        : contentWidthInColumn(*view, bounds.width);
      sizes.push_back(view->isHidden() ? PFSize{} : view->fittingSizeForWidth(offered));
    }
    double length = 0;
    std::shared_ptr<DFView> previous;
    for (std::size_t index = 0; index < views.size(); ++index) {
      if (views[index]->isHidden()) continue;
      if (previous) length += horizontal ? spacing_ : gap(previous);
      length += horizontal ? sizes[index].width : sizes[index].height;
      previous = views[index];
    }
    const double lower = horizontal ? start : 0;
    const double extent = horizontal ? end - start : bounds.height;
    double position = lower + (gravity == Gravity::leading  ? 0
                               : gravity == Gravity::center ? (extent - length) / 2
                                                            : extent - length);
    previous = nullptr;
    for (std::size_t index = 0; index < views.size(); ++index) {
      const auto& view = views[index];
      if (view->isHidden()) continue;
      if (previous) position += horizontal ? spacing_ : gap(previous);
      const PFSize size = sizes[index];
      PFRect frame;
      frame.size = size;
      if (horizontal) {
        frame.origin = {position, (bounds.height - size.height) / 2};
        if (direction_ == LayoutDirection::rightToLeft) frame.origin.x = bounds.width - position - size.width;
        position += size.width;
      } else {
        frame.origin = {(bounds.width - size.width) / 2, position};
        position += size.height;
      }
      view->setFrame(frame);
      previous = view;
    }
  }
}
