#pragma once
// Views in a row or a column, in three gravities (leading or top, centre,
// trailing or bottom), each view at its fitting size, centred across the
// stack (the alignments the toolkit's users ask for), with a spacing and a
// custom spacing after single views. Hidden views take no room. In a column
// a view with content of its own (a label) keeps to the width the column was
// offered, where it is measured and laid out alike, even when a wider view
// widens the column. A
// horizontal stack lays its views out left to right unless its layout
// direction is right to left.

#include <map>

#include "platform/deskframe/DFView.h"

class DFStackView : public DFView {
 public:
  enum class Orientation { horizontal, vertical };
  enum class Gravity : int { leading = 1, center = 2, trailing = 3 };
  enum class LayoutDirection : int { leftToRight = 0, rightToLeft = 1 };
  // The toolkit's alignment numbers: 9 centre X, 10 centre Y.
  enum : int { kAlignmentCenterX = 9, kAlignmentCenterY = 10 };

  explicit DFStackView(Orientation orientation, PFRect frame = {}) : DFView(frame), orientation_(orientation) {}

  Orientation orientation() const { return orientation_; }
  int alignment() const { return alignment_; }
  void setAlignment(int alignment) { alignment_ = alignment; }
  double spacing() const { return spacing_; }
  void setSpacing(double spacing) { spacing_ = spacing; }
  LayoutDirection userInterfaceLayoutDirection() const { return direction_; }
  void setUserInterfaceLayoutDirection(LayoutDirection direction) { direction_ = direction; }

  void addViewInGravity(const std::shared_ptr<DFView>& view, Gravity gravity);
  void removeView(const std::shared_ptr<DFView>& view);
  std::vector<std::shared_ptr<DFView>> viewsInGravity(Gravity gravity) const;
  // Every view, leading gravity first.
  std::vector<std::shared_ptr<DFView>> views() const;
  void setCustomSpacingAfterView(double spacing, const std::shared_ptr<DFView>& view);
  std::optional<double> customSpacingAfterView(const std::shared_ptr<DFView>& view) const;

  PFSize fittingSizeForWidth(double width) override;
  void arrangeSubviews() override;

 private:
  double gap(const std::shared_ptr<DFView>& after) const;
  // The width a column measures and lays out `view` at.
  double contentWidthInColumn(const DFView& view, double columnWidth) const;
  PFSize measure(const std::vector<std::shared_ptr<DFView>>& views, double width,
                 std::vector<PFSize>* sizes) const;

  Orientation orientation_;
  int alignment_ = 0;
  double spacing_ = 8;
  LayoutDirection direction_ = LayoutDirection::leftToRight;
  std::vector<std::pair<std::shared_ptr<DFView>, Gravity>> arranged_;
  std::map<const DFView*, double> customSpacing_;
  // The width the stack was last asked to fit, if ever.
  std::optional<double> offeredWidth_;
};
