/*
 * Keeps a tree of views, lays it out and draws it with cairo into a bitmap. A parent holds its
 * children strongly and a child points back weakly, so the tree has no ownership cycle.
 * renderImage runs the whole path: layout, the viewWillDraw calls, layout again, then drawing from
 * the root down. Layout alternates between sizing views by their content and applying constraints,
 * which work in root coordinates and are converted back to parent-relative frames. A view that
 * needs display climbs to the root to find the window, which schedules the redraw.
 */
#include "platform/deskframe/DFView.h"

#include <algorithm>
#include <cmath>

#include "platform/deskframe/DFWindow.h"
#include "platform/deskframe/detail/DFDrawingContext.h"

void df_roundedRectanglePath(cairo_t* cairo, double x, double y, double width, double height, double radius) {
  // Half the shorter side is the limit, or opposite corners would overlap: a 100 by 20 rectangle
  // with radius 16 gets 10.
  radius = std::min({radius, width / 2, height / 2});
  if (radius <= 0) {
    cairo_rectangle(cairo, x, y, width, height);
    return;
  }
  // Without a new sub-path, cairo_arc would first draw a line from any current point to the start
  // of the first arc.
  cairo_new_sub_path(cairo);
  // With y pointing down the arcs run clockwise from the top right corner, and cairo joins each to
  // the one before with a straight edge.
  cairo_arc(cairo, x + width - radius, y + radius, radius, -M_PI / 2, 0);
  cairo_arc(cairo, x + width - radius, y + height - radius, radius, 0, M_PI / 2);
  cairo_arc(cairo, x + radius, y + height - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cairo, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(cairo);
}

// A view has one parent, so it leaves the old one first. Adding it again to the same parent moves
// it to the end of the list, where it is drawn last.
void DFView::addSubview(const std::shared_ptr<DFView>& view) {
  view->removeFromSuperview();
  view->superview_ = sharedAs<DFView>();
  subviews_.push_back(view);
}

void DFView::removeFromSuperview() {
  auto superview = superview_.lock();
  if (!superview) return;
  auto& siblings = superview->subviews_;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), sharedAs<DFView>()), siblings.end());
  superview_.reset();
}

// The root's window_ is the one that counts. A tree whose root is in no window gives null.
std::shared_ptr<DFWindow> DFView::window() const {
  const DFView* view = this;
  while (auto superview = view->superview_.lock()) view = superview.get();
  return view->window_.lock();
}

// Passing false just clears the flag. Passing true also asks the window for a pass, which renders
// the whole content and not this view alone.
void DFView::setNeedsDisplay(bool value) {
  needsDisplay_ = value;
  if (!value) return;
  if (auto window = this->window()) window->setViewsNeedDisplay();
}

// Matches by address: another constraint with the same values stays.
void DFView::removeActiveConstraint(const DFLayoutConstraint* constraint) {
  constraints_.erase(std::remove_if(constraints_.begin(), constraints_.end(),
                                    [&](const DFConstraintRef& entry) { return entry.get() == constraint; }),
                     constraints_.end());
}

PFRect DFView::frameInRootView() const {
  PFRect frame = frame_;
  // Adds the origins of the ancestors but stops before the root, whose origin is not part of the
  // tree. With A at (10, 20) in the root and B at (5, 5) in A, B's result is (15, 25).
  for (auto superview = superview_.lock(); superview && superview->superview(); superview = superview->superview()) {
    frame.origin.x += superview->frame_.origin.x;
    frame.origin.y += superview->frame_.origin.y;
  }
  // The root's own origin is its place in the window, not part of the tree.
  if (!superview_.lock()) frame.origin = {0, 0};
  return frame;
}

// The inverse of frameInRootView: inside a parent found at (10, 20), a root position of (40, 45)
// is stored as (30, 25). A root takes the size and keeps its own origin.
void DFView::setFrameInRootView(PFRect frame) {
  if (auto superview = superview_.lock()) {
    const PFRect parent = superview->frameInRootView();
    frame.origin.x -= parent.origin.x;
    frame.origin.y -= parent.origin.y;
    frame_ = frame;
  } else {
    frame_.size = frame.size;
  }
}

PFSize DFView::fittingSizeForWidth(double) { return frame_.size; }

namespace {
// One constrained dimension is enough to keep arrangeSubviews from setting either of them from the
// content.
bool constrainsSize(const DFView& view) {
  for (const auto& constraint : view.constraints()) {
    if (constraint->firstAttribute() == DFLayoutConstraint::Attribute::width ||
        constraint->firstAttribute() == DFLayoutConstraint::Attribute::height)
      return true;
  }
  return false;
}

// Visits parents before children; a hidden view leaves out its whole subtree, as drawSubtree does.
void viewWillDrawTree(DFView& view) {
  if (view.isHidden()) return;
  view.viewWillDraw();
  for (const auto& subview : view.subviews()) viewWillDrawTree(*subview);
}
}  // namespace

// Offers its own width to its direct children and keeps their origins. Its own frame must
// therefore be right first, which is why arrangeTree goes from the top down.
void DFView::arrangeSubviews() {
  for (const auto& subview : subviews_) {
    if (!subview->hasIntrinsicContentSize() || constrainsSize(*subview)) continue;
    PFRect frame = subview->frame();
    frame.size = subview->fittingSizeForWidth(frame_.size.width);
    subview->setFrame(frame);
  }
}

namespace {
using Attribute = DFLayoutConstraint::Attribute;
using Relation = DFLayoutConstraint::Relation;

double valueOf(const PFRect& frame, Attribute attribute) {
  switch (attribute) {
    case Attribute::leading: return frame.origin.x;
    case Attribute::trailing: return frame.origin.x + frame.size.width;
    case Attribute::top: return frame.origin.y;
    case Attribute::bottom: return frame.origin.y + frame.size.height;
    case Attribute::width: return frame.size.width;
    case Attribute::height: return frame.size.height;
    case Attribute::centerX: return frame.origin.x + frame.size.width / 2;
    case Attribute::centerY: return frame.origin.y + frame.size.height / 2;
  }
  return 0;
}

bool constrainsAttribute(const DFView& view, Attribute attribute) {
  return std::any_of(view.constraints().begin(), view.constraints().end(),
                     [&](const DFConstraintRef& c) { return c->firstAttribute() == attribute; });
}

// A far edge either stretches or moves the view. With x 10 and width 100, a trailing value of 200
// gives width 190 if the leading edge is constrained too, otherwise x becomes 100. Sizes are held
// at zero or more.
void setValue(DFView& view, PFRect& frame, Attribute attribute, double value) {
  switch (attribute) {
    case Attribute::leading: frame.origin.x = value; break;
    case Attribute::top: frame.origin.y = value; break;
    case Attribute::trailing:
      if (constrainsAttribute(view, Attribute::leading)) frame.size.width = std::max(0.0, value - frame.origin.x);
      else frame.origin.x = value - frame.size.width;
      break;
    case Attribute::bottom:
      if (constrainsAttribute(view, Attribute::top)) frame.size.height = std::max(0.0, value - frame.origin.y);
      else frame.origin.y = value - frame.size.height;
      break;
    case Attribute::width: frame.size.width = std::max(0.0, value); break;
    case Attribute::height: frame.size.height = std::max(0.0, value); break;
    case Attribute::centerX: frame.origin.x = value - frame.size.width / 2; break;
    case Attribute::centerY: frame.origin.y = value - frame.size.height / 2; break;
  }
}

// Constraints are applied in list order, so a later one can override an earlier one. The target is
// the constant plus the second item's value times the multiplier: constant 8, width 200 and
// multiplier 0.5 give 108. An inequality changes the frame just when it is broken, and then sets
// it exactly to the target.
void applyConstraints(DFView& view) {
  for (const auto& constraint : view.constraints()) {
    double target = constraint->constantValue();
    if (constraint->hasSecondItem()) {
      auto second = constraint->secondItem();
      // Without its second item there is no target to compute, so the constraint is passed over.
      if (!second) continue;
      target += valueOf(second->frameInRootView(), constraint->secondAttribute()) * constraint->multiplier();
    }
    // Read afresh for each constraint, so that it sees what the ones before it changed.
    PFRect frame = view.frameInRootView();
    const double current = valueOf(frame, constraint->firstAttribute());
    const bool apply = constraint->relation() == Relation::equal ||
                       (constraint->relation() == Relation::greaterThanOrEqual && current < target) ||
                       (constraint->relation() == Relation::lessThanOrEqual && current > target);
    if (!apply) continue;
    setValue(view, frame, constraint->firstAttribute(), target);
    view.setFrameInRootView(frame);
  }
  // Children come after their parent, because their root positions are converted with the parent's
  // origin.
  for (const auto& subview : view.subviews()) applyConstraints(*subview);
}

void arrangeTree(DFView& view) {
  view.arrangeSubviews();
  for (const auto& subview : view.subviews()) arrangeTree(*subview);
}
}  // namespace

void DFView::layoutSubtreeIfNeeded() {
  // Stacks size their views from what the constraints gave them and the
  // constraints then correct the stacks: three rounds settle the trees the
  // toolkit's users build.
  for (int round = 0; round < 3; ++round) {
    arrangeTree(*this);
    // Constraints come second in each round, so they have the last word where the two passes
    // disagree.
    applyConstraints(*this);
  }
}

void DFView::drawSubtree(DFDrawingContext& context) {
  if (hidden_) return;
  cairo_t* cairo = context.cairo;
  cairo_save(cairo);
  // The root draws at the bitmap's corner, wherever its frame places it; a subview shifts the
  // origin so that it and its children draw from (0, 0). The save and restore keep the shift from
  // reaching its siblings.
  if (superview_.lock()) cairo_translate(cairo, frame_.origin.x, frame_.origin.y);
  if (wantsLayer_ && layerBackgroundColor_) {
    df_roundedRectanglePath(cairo, 0, 0, frame_.size.width, frame_.size.height, layerCornerRadius_);
    df_setSourceColor(cairo, *layerBackgroundColor_);
    cairo_fill(cairo);
  }
  drawContent(context);
  // List order is stacking order: later siblings paint over earlier ones, and all of them over
  // this view's content.
  for (const auto& subview : subviews_) subview->drawSubtree(context);
  cairo_restore(cairo);
  needsDisplay_ = false;
}

PFImage DFView::renderImage() {
  layoutSubtreeIfNeeded();
  viewWillDrawTree(*this);
  // viewWillDraw may have changed frames or content, so the tree is laid out once more before
  // drawing.
  layoutSubtreeIfNeeded();
  const int width = std::max(0, static_cast<int>(std::lround(frame_.size.width)));
  const int height = std::max(0, static_cast<int>(std::lround(frame_.size.height)));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cairo = cairo_create(surface);
  DFDrawingContext context{cairo};
  drawSubtree(context);
  cairo_destroy(cairo);
  // cairo requires a flush before the surface's memory is read directly.
  cairo_surface_flush(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  std::vector<std::uint8_t> pixels;
  // The pixels are copied because the surface is destroyed before the image is returned. A surface
  // without data gives zero bytes instead, stride times height of them.
  if (data) pixels.assign(data, data + static_cast<std::size_t>(stride) * static_cast<std::size_t>(height));
  else pixels.assign(static_cast<std::size_t>(stride) * static_cast<std::size_t>(height), 0);
  cairo_surface_destroy(surface);
  return PFImage(static_cast<std::size_t>(width), static_cast<std::size_t>(height), static_cast<std::size_t>(stride),
                 std::move(pixels), PFColorSpace::sRGB());
}
