/*
 * Builds a pane from an optional container view with a centred text label above it, then keeps the
 * label's font in step with the pane's height. The constraints tie height to width, and the font
 * is worked out from the resulting frame, both when the digit changes and before each draw. The
 * label is created in buildView, so the pane has to come from make before setDigit is called.
 */
#include "desktop_glue/LDGDigitPaneView.h"

#include "desktop_glue/LDGConstants.h"

using Attribute = DFLayoutConstraint::Attribute;
using Relation = DFLayoutConstraint::Relation;

// The container is stored before buildView runs, because buildView adds it ahead of the label.
// buildView also asks for a shared pointer to the pane, so the pane must already be owned by one.
std::shared_ptr<LDGDigitPaneView> LDGDigitPaneView::make(std::shared_ptr<DFView> containerView) {
  auto pane = std::make_shared<LDGDigitPaneView>();
  pane->containerView_ = std::move(containerView);
  pane->buildView();
  return pane;
}

void LDGDigitPaneView::buildView() {
  setWantsLayer(true);
  setLayerBackgroundColor(LDGConstants::classInfoPinDigitContainerColor());
  setLayerCornerRadius(LDGConstants::classInfoPinCodeDigitContainerCornerRadius());
  if (containerView_) addSubview(containerView_);
  // No digit is set yet when make calls this, so the label starts with a single space while
  // digit() stays empty.
  characterLabel_ = DFTextField::wrappingLabelWithString(digit_.value_or(" "));
  // Otherwise the autoresizing mask would produce constraints of its own that compete with the
  // ones activated below.
  characterLabel_->setTranslatesAutoresizingMaskIntoConstraints(false);
  characterLabel_->setWantsLayer(true);
  characterLabel_->setSelectable(false);
  characterLabel_->setTextColor(LDGConstants::classInfoPinDigitColor());
  characterLabel_->setAlignment(DFTextField::Alignment::center);
  updateFont();
  addSubview(characterLabel_);
  auto self = sharedAs<DFView>();
  const auto& label = characterLabel_;
  // Height is width times 1.4, so a pane 100 wide is 140 tall. The label is centred, and the
  // inequalities stop it from growing past the pane's edges.
  DFLayoutConstraint::activateConstraints({
      DFLayoutConstraint::constant(self, Attribute::width, Relation::greaterThanOrEqual,
                                   LDGConstants::digitPaneViewMinWidth()),
      DFLayoutConstraint::constant(self, Attribute::width, Relation::lessThanOrEqual,
                                   LDGConstants::digitPaneViewMaxWidth()),
      DFLayoutConstraint::make(self, Attribute::height, Relation::equal, self, Attribute::width,
                               LDGConstants::digitPaneViewAspectRatio()),
      DFLayoutConstraint::make(label, Attribute::centerX, Relation::equal, self, Attribute::centerX),
      DFLayoutConstraint::make(label, Attribute::centerY, Relation::equal, self, Attribute::centerY),
      DFLayoutConstraint::make(label, Attribute::top, Relation::greaterThanOrEqual, self, Attribute::top),
      DFLayoutConstraint::make(label, Attribute::bottom, Relation::lessThanOrEqual, self, Attribute::bottom),
      DFLayoutConstraint::make(label, Attribute::leading, Relation::greaterThanOrEqual, self, Attribute::leading),
      DFLayoutConstraint::make(label, Attribute::trailing, Relation::lessThanOrEqual, self, Attribute::trailing),
  });
  setNeedsDisplay(true);
}

void LDGDigitPaneView::setDigit(const std::string& digit) {
  // An unset digit equals no string, so the first call goes through even with an empty text.
  if (digit_ == digit) return;
  digit_ = digit;
  characterLabel_->setStringValue(digit);
  updateFont();
}

void LDGDigitPaneView::updateFont() {
  const PFSize size = frame().size;
  // Before layout the frame is zero and would give a font of size 0; a later viewWillDraw sets the
  // font once there is a size.
  if (size.width == 0 || size.height == 0) return;
  const DFFont font =
      DFFont::systemFont(size.height * LDGConstants::digitPaneViewFontSizeRelativeToContainerHeightMultiplier());
  // This runs before each draw, so the font is set only when it differs.
  if (!(characterLabel_->font() == font)) characterLabel_->setFont(font);
}

void LDGDigitPaneView::viewWillDraw() {
  DFView::viewWillDraw();
  updateFont();
}
