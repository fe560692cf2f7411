#pragma once
// A rectangle of the toolkit's view tree. Coordinates are points with the
// origin at the top left and y growing downwards (as on X11); a view's frame
// is in its superview's coordinates, the root view's in its window's. A
// layer-backed view draws its background colour with its corner radius;
// subclasses draw their content above it, and subviews draw above that, in
// order. Layout (layoutSubtreeIfNeeded) lets stack views arrange their views
// and applies the active constraints, a few rounds so both settle.

#include <memory>
#include <optional>
#include <vector>

#include "platform/deskframe/DFGraphics.h"
#include "platform/deskframe/DFLayoutConstraint.h"
#include "platform/foundation/PFGeometry.h"
#include "platform/foundation/PFImage.h"
#include "platform/foundation/PFObject.h"

class DFWindow;
struct DFDrawingContext;

class DFView : public PFObject {
 public:
  explicit DFView(PFRect frame = {}) : frame_(frame) {}

  PFRect frame() const { return frame_; }
  void setFrame(PFRect frame) { frame_ = frame; }
  PFRect bounds() const { return {{0, 0}, frame_.size}; }

  void addSubview(const std::shared_ptr<DFView>& view);
  void removeFromSuperview();
  const std::vector<std::shared_ptr<DFView>>& subviews() const { return subviews_; }
  std::shared_ptr<DFView> superview() const { return superview_.lock(); }
  // The window of the tree's root view, or nothing.
  std::shared_ptr<DFWindow> window() const;
  void setWindowOfRootView(const std::shared_ptr<DFWindow>& window) { window_ = window; }

  bool isHidden() const { return hidden_; }
  void setHidden(bool hidden) { hidden_ = hidden; }
  bool wantsLayer() const { return wantsLayer_; }
  void setWantsLayer(bool wantsLayer) { wantsLayer_ = wantsLayer; }
  const std::optional<DFColor>& layerBackgroundColor() const { return layerBackgroundColor_; }
  void setLayerBackgroundColor(std::optional<DFColor> color) { layerBackgroundColor_ = color; }
  double layerCornerRadius() const { return layerCornerRadius_; }
  void setLayerCornerRadius(double radius) { layerCornerRadius_ = radius; }
  bool translatesAutoresizingMaskIntoConstraints() const { return translatesAutoresizingMask_; }
  void setTranslatesAutoresizingMaskIntoConstraints(bool value) { translatesAutoresizingMask_ = value; }
  bool needsDisplay() const { return needsDisplay_; }
  // Asks the view's window to draw again on a later turn of the main loop.
  void setNeedsDisplay(bool value);
  std::shared_ptr<DFView> nextKeyView() const { return nextKeyView_.lock(); }
  void setNextKeyView(const std::shared_ptr<DFView>& view) { nextKeyView_ = view; }

  // The active constraints whose first item is this view, in activation order.
  const std::vector<DFConstraintRef>& constraints() const { return constraints_; }
  void addActiveConstraint(const DFConstraintRef& constraint) { constraints_.push_back(constraint); }
  void removeActiveConstraint(const DFLayoutConstraint* constraint);

  // The frame in the coordinates of the tree's root (its window's content).
  PFRect frameInRootView() const;
  void setFrameInRootView(PFRect frame);

  // The size the view asks for when at most `width` wide; by default the
  // size it has.
  virtual PFSize fittingSizeForWidth(double width);
  // Whether the view has a size of its own content (a label's text).
  virtual bool hasIntrinsicContentSize() const { return false; }
  // Gives subviews with a content size and no width or height constraint
  // that size; stack views place their views here.
  virtual void arrangeSubviews();
  void layoutSubtreeIfNeeded();

  virtual void viewWillDraw() {}
  // Draws this view's content (above its background) in its own bounds.
  virtual void drawContent(DFDrawingContext&) {}
  // The tree laid out, told it will draw (which may change it, so it is
  // laid out again) and drawn into an image of this view's size
  // (premultiplied B, G, R, A, cleared to transparent).
  PFImage renderImage();
  void drawSubtree(DFDrawingContext& context);

 private:
  PFRect frame_;
  std::vector<std::shared_ptr<DFView>> subviews_;
  std::weak_ptr<DFView> superview_;
  std::weak_ptr<DFWindow> window_;
  std::weak_ptr<DFView> nextKeyView_;
  std::vector<DFConstraintRef> constraints_;
  std::optional<DFColor> layerBackgroundColor_;
  double layerCornerRadius_ = 0;
  bool hidden_ = false;
  bool wantsLayer_ = false;
  bool translatesAutoresizingMask_ = true;
  bool needsDisplay_ = false;
};
