/*
 * Builds a card with a title, instructions and a four-pane PIN beside a mascot, over a blurred
 * picture. The accessors make their views on first use and call one another, so loadView gets the
 * whole tree by asking for the two backgrounds and the outer stack. Constraints that belong only
 * to the full card are kept in compactModeNonActiveConstraints_, so a display change can replace
 * them at another scale or switch them off for the compact card. PIN changes take a separate path,
 * from the view model's observable through updatePinDigits to the panes.
 */
#include "desktop_glue/LDGClassInfoViewController.h"

#include <algorithm>

#include "desktop_glue/LDGConstants.h"
#include "desktop_glue/LDGImageDescriptorAdditions.h"

using Attribute = DFLayoutConstraint::Attribute;
using Relation = DFLayoutConstraint::Relation;
using Gravity = DFStackView::Gravity;

namespace {
// The defaults relate two edges with no gap; callers pass a multiplier for a share of a size and a
// constant for an inset.
DFConstraintRef pin(const std::shared_ptr<DFView>& view, Attribute attribute, Relation relation,
                    const std::shared_ptr<DFView>& other, Attribute otherAttribute, double multiplier = 1,
                    double constant = 0) {
  return DFLayoutConstraint::make(view, attribute, relation, other, otherAttribute, multiplier, constant);
}

DFConstraintRef same(const std::shared_ptr<DFView>& view, Attribute attribute, const std::shared_ptr<DFView>& other) {
  return pin(view, attribute, Relation::equal, other, attribute);
}

// Sets what the title and the instructions have in common. Line limits differ, so each caller sets
// its own.
std::shared_ptr<DFTextField> cardLabel(const std::string& text, DFColor color, DFFont font) {
  auto label = DFTextField::wrappingLabelWithString(text);
  label->setTranslatesAutoresizingMaskIntoConstraints(false);
  label->setWantsLayer(true);
  label->setTextColor(color);
  label->setEditable(false);
  label->setSelectable(false);
  label->setAlignment(DFTextField::Alignment::center);
  label->setFont(font);
  label->setUsesSingleLineMode(false);
  return label;
}
}  // namespace

// Observation can't start in the constructor: it needs a weak pointer to the controller, which
// exists only once make_shared has handed over ownership. Create controllers here, or the PIN is
// not observed.
std::shared_ptr<LDGClassInfoViewController> LDGClassInfoViewController::viewControllerForViewModel(
    std::shared_ptr<LDGClassInfoViewModel> viewModel) {
  auto controller = std::make_shared<LDGClassInfoViewController>(std::move(viewModel));
  controller->beginObservingViewModel();
  return controller;
}

// Reads view()->frame(), so loadView sets the view before it asks for this one. The same holds for
// the blur view.
const std::shared_ptr<DFImageView>& LDGClassInfoViewController::backgroundImageView() {
  if (!backgroundImageView_) {
    backgroundImageView_ = std::make_shared<DFImageView>(view()->frame());
    backgroundImageView_->setImage(DFImage::imageNamed("class-info-bg"));
    backgroundImageView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    backgroundImageView_->setWantsLayer(true);
    backgroundImageView_->setImageScaling(DFImageView::Scaling::axesIndependently);
  }
  return backgroundImageView_;
}

const std::shared_ptr<DFVisualEffectView>& LDGClassInfoViewController::backgroundBlurView() {
  if (!backgroundBlurView_) {
    backgroundBlurView_ = std::make_shared<DFVisualEffectView>(view()->frame());
    backgroundBlurView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    backgroundBlurView_->setWantsLayer(true);
    backgroundBlurView_->setBlendingMode(1);
    backgroundBlurView_->setMaterial(8);
    backgroundBlurView_->setState(1);
  }
  return backgroundBlurView_;
}

const std::shared_ptr<DFStackView>& LDGClassInfoViewController::horizontalStackView() {
  if (!horizontalStackView_) {
    horizontalStackView_ = std::make_shared<DFStackView>(DFStackView::Orientation::horizontal);
    horizontalStackView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    horizontalStackView_->setAlignment(DFStackView::kAlignmentCenterY);
    horizontalStackView_->setSpacing(LDGConstants::classInfoHoriztonalContentStackViewSpacing());
    // The order of the two calls puts the text column before the mascot. Compact mode later moves
    // the column to the center gravity.
    horizontalStackView_->addViewInGravity(verticalStackView(), Gravity::leading);
    horizontalStackView_->addViewInGravity(mascotView(), Gravity::leading);
  }
  return horizontalStackView_;
}

const std::shared_ptr<DFStackView>& LDGClassInfoViewController::verticalStackView() {
  if (!verticalStackView_) {
    verticalStackView_ = std::make_shared<DFStackView>(DFStackView::Orientation::vertical);
    verticalStackView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    verticalStackView_->setAlignment(DFStackView::kAlignmentCenterX);
    verticalStackView_->addViewInGravity(titleTextField(), Gravity::leading);
    verticalStackView_->addViewInGravity(instructionsTextField(), Gravity::leading);
    verticalStackView_->addViewInGravity(pinView(), Gravity::leading);
    // The gaps under the title and under the instructions differ, so each is tied to the view
    // above it instead of using one spacing for the stack.
    verticalStackView_->setCustomSpacingAfterView(LDGConstants::classInfoUnderTitleSpacing(), titleTextField());
    verticalStackView_->setCustomSpacingAfterView(LDGConstants::classInfoUnderInstructionSpacing(),
                                                  instructionsTextField());
  }
  return verticalStackView_;
}

const std::shared_ptr<DFTextField>& LDGClassInfoViewController::titleTextField() {
  if (!titleTextField_) {
    // The text is read once, when the label is made. Of the view model's values, only the PIN is
    // observed afterwards.
    titleTextField_ = cardLabel(viewModel_->title(), LDGConstants::classInfoTitleColor(), LDGConstants::classInfoTitleFont());
    titleTextField_->setMaximumNumberOfLines(4);
    titleTextField_->setTruncatesLastVisibleLine(true);
  }
  return titleTextField_;
}

const std::shared_ptr<DFTextField>& LDGClassInfoViewController::instructionsTextField() {
  if (!instructionsTextField_) {
    instructionsTextField_ = cardLabel(viewModel_->subtitle(), LDGConstants::classInfoInstructionTextColor(),
                                       LDGConstants::classInfoInstructionFont());
    instructionsTextField_->setMaximumNumberOfLines(0);
  }
  return instructionsTextField_;
}

const std::shared_ptr<DFView>& LDGClassInfoViewController::mascotView() {
  if (!mascotView_) {
    mascotView_ = std::make_shared<DFView>();
    mascotView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    mascotView_->setWantsLayer(true);
    mascotView_->setLayerBackgroundColor(viewModel_->classColor());
    mascotView_->setLayerCornerRadius(LDGConstants::classInfoMascotViewCornerRadius());
    mascotImageView_ = std::make_shared<DFImageView>();
    mascotImageView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    mascotImageView_->setImageAlignment(0);
    mascotImageView_->setImageScaling(DFImageView::Scaling::proportionallyUpOrDown);
    // Either step may yield nothing. The box then keeps its class color and shows no picture, and
    // the constraints below still hold.
    if (auto descriptor = viewModel_->mascotImageDescriptor()) {
      if (auto image = ldg_image(*descriptor)) {
        // A template image is drawn in the tint color set below, so the mascot takes the card's
        // color and not its own.
        image->setTemplate(true);
        mascotImageView_->setImage(image);
      }
    }
    mascotImageView_->setContentTintColor(LDGConstants::classCardMascotColor());
    mascotView_->addSubview(mascotImageView_);
    const auto& picture = mascotImageView_;
    const auto& box = mascotView_;
    // The picture is a centered square whose side is a share of the box's width: a share of 0.5
    // would give 192 points in a 384-point box. The four inequalities keep it inside the box. It
    // is added as a subview first because the constraints relate the two.
    DFLayoutConstraint::activateConstraints({
        pin(picture, Attribute::width, Relation::equal, box, Attribute::width,
            LDGConstants::classInfoMascotSizeRelativeToContainerSize()),
        pin(picture, Attribute::height, Relation::equal, picture, Attribute::width),
        same(picture, Attribute::centerX, box),
        same(picture, Attribute::centerY, box),
        pin(picture, Attribute::top, Relation::greaterThanOrEqual, box, Attribute::top),
        pin(picture, Attribute::leading, Relation::greaterThanOrEqual, box, Attribute::leading),
        pin(picture, Attribute::trailing, Relation::lessThanOrEqual, box, Attribute::trailing),
        pin(picture, Attribute::bottom, Relation::lessThanOrEqual, box, Attribute::bottom),
    });
  }
  return mascotView_;
}

// Makes the pane on first request and stores it in its slot, so pinView and updatePinDigits get
// the same object whichever runs first. It doesn't touch view(), so the PIN can be written before
// the card is loaded. An index past the end makes at() throw.
const std::shared_ptr<LDGDigitPaneView>& LDGClassInfoViewController::digitView(std::size_t index) {
  auto& pane = digitViews_.at(index);
  if (!pane) pane = LDGDigitPaneView::make();
  return pane;
}

const std::shared_ptr<DFStackView>& LDGClassInfoViewController::pinView() {
  if (!pinView_) {
    pinView_ = std::make_shared<DFStackView>(DFStackView::Orientation::horizontal);
    pinView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    pinView_->setAlignment(DFStackView::kAlignmentCenterY);
    pinView_->setSpacing(LDGConstants::classInfoPinCodeStackViewInterDigitSpacing());
    // The digits read left to right in every language.
    pinView_->setUserInterfaceLayoutDirection(DFStackView::LayoutDirection::leftToRight);
    for (std::size_t index = 0; index < 4; ++index) pinView_->addViewInGravity(digitView(index), Gravity::leading);
  }
  return pinView_;
}

void LDGClassInfoViewController::loadView() {
  auto card = std::make_shared<DFView>();
  card->setTranslatesAutoresizingMaskIntoConstraints(false);
  card->setWantsLayer(true);
  // Must come before the calls below: both backgrounds read the frame of view(), and
  // fullCardConstraints ties its gaps to it.
  setView(card);
  // Later subviews lie on top, so the order is picture, blur, content.
  card->addSubview(backgroundImageView());
  card->addSubview(backgroundBlurView());
  card->addSubview(horizontalStackView());
  std::vector<DFConstraintRef> always;
  for (const std::shared_ptr<DFView>& filler :
       {std::static_pointer_cast<DFView>(backgroundImageView()), std::static_pointer_cast<DFView>(backgroundBlurView()),
        std::static_pointer_cast<DFView>(horizontalStackView())}) {
    // Three views with four edges each give twelve constraints that stretch them over the card.
    for (Attribute edge : {Attribute::top, Attribute::bottom, Attribute::leading, Attribute::trailing})
      always.push_back(same(filler, edge, card));
  }
  // These two bounds keep the text column within the card without any inset. They are not in the
  // list that compact mode switches off.
  always.push_back(pin(verticalStackView(), Attribute::leading, Relation::greaterThanOrEqual, card, Attribute::leading));
  always.push_back(pin(verticalStackView(), Attribute::trailing, Relation::lessThanOrEqual, card, Attribute::trailing));
  DFLayoutConstraint::activateConstraints(always);
  // The list must be filled before the next call, which activates it and so starts the card in
  // full mode.
  compactModeNonActiveConstraints_ = fullCardConstraints(1);
  updateConstraintsForCompactMode(false);
}

// Returns new constraints that are not yet active; the caller activates and stores them. The scale
// applies to the gaps only. The mascot's height is a share of the card's height and its width
// equals its height, so it stays square and follows the card, not the scale.
std::vector<DFConstraintRef> LDGClassInfoViewController::fullCardConstraints(double scale) {
  const std::shared_ptr<DFView>& card = view();
  const MXKEdgeInsets insets = LDGConstants::classInfoContentInsets();
  return {
      pin(verticalStackView(), Attribute::leading, Relation::greaterThanOrEqual, card, Attribute::leading, 1,
          insets.left * scale),
      pin(pinView(), Attribute::leading, Relation::greaterThanOrEqual, card, Attribute::leading, 1,
          LDGConstants::classInfoPinCodeLeadingInset() * scale),
      pin(pinView(), Attribute::trailing, Relation::lessThanOrEqual, mascotView(), Attribute::trailing, 1,
          LDGConstants::classInfoPinCodeTrailingInset() * scale),
      pin(mascotView(), Attribute::height, Relation::equal, card, Attribute::height,
          LDGConstants::classInfoMascotContainerRelativeSize()),
      pin(mascotView(), Attribute::width, Relation::equal, mascotView(), Attribute::height),
      pin(mascotView(), Attribute::trailing, Relation::lessThanOrEqual, card, Attribute::trailing, 1,
          insets.right * scale),
  };
}

// Type and gaps are fitted first, in either mode, so a card that is already compact still gets its
// new font sizes. Once compact, the card stays so on later moves, and the column is not moved a
// second time.
void LDGClassInfoViewController::viewDidMoveToExternalDisplayWithSize(PFSize size) {
  fitToScreenSize(size);
  if (compactMode_) return;
  // A display whose size differs from the card's current frame makes it compact: a 1920 x 1080
  // frame moved to 1280 x 720 does, an equal size does not.
  compactMode_ = !(size == view()->frame().size);
  updateConstraintsForCompactMode(compactMode_);
}

// The tighter dimension decides and 1 is the ceiling. Against 1920 x 1080, a 1280 x 720 screen
// gives 0.67 on both sides, 1024 x 768 gives the smaller of 0.53 and 0.71, and 2560 x 1440 gives
// 1. An empty or negative size also gives 1, so fonts never shrink to nothing.
double LDGClassInfoViewController::scaleForScreenSize(PFSize size) {
  if (size.width <= 0 || size.height <= 0) return 1;
  return std::min({1.0, size.width / kReferenceScreenSize.width, size.height / kReferenceScreenSize.height});
}

void LDGClassInfoViewController::fitToScreenSize(PFSize size) {
  // The card's type sizes and side gaps are those of a 1920 x 1080 screen.
  // At 85 points a welcome title alone is taller than the room a 1280 x 720
  // or 1024 x 768 projector leaves beside the mascot, and on 1024 points of
  // width the fixed gaps (420 points beside a mascot of 384) leave the text
  // column narrower than the four smallest panes, which then run into the
  // mascot. So on a smaller screen type and gaps shrink in proportion and
  // the full card still fits; larger screens keep them. The panes keep
  // their own bounds and the mascot its share of the height.
  const double scale = scaleForScreenSize(size);
  // Scales a copy of the font from the constants, not the label's current one, so repeated moves
  // don't compound. A size of 85 becomes about 57 on 1280 x 720 and is 85 again back on 1920 x
  // 1080.
  auto scaled = [scale](DFFont font) {
    font.size *= scale;
    return font;
  };
  titleTextField()->setFont(scaled(LDGConstants::classInfoTitleFont()));
  instructionsTextField()->setFont(scaled(LDGConstants::classInfoInstructionFont()));
  horizontalStackView()->setSpacing(LDGConstants::classInfoHoriztonalContentStackViewSpacing() * scale);
  auto constraints = fullCardConstraints(scale);
  // On a full card the old set goes before the new one comes in, so two sets of gaps never hold
  // together. On a compact card the old set is already inactive, and the new one is only stored.
  if (!compactMode_) {
    DFLayoutConstraint::deactivateConstraints(compactModeNonActiveConstraints_);
    DFLayoutConstraint::activateConstraints(constraints);
  }
  // Comes last, since the old list is needed above to deactivate its constraints. From here on,
  // updateConstraintsForCompactMode works on the new set.
  compactModeNonActiveConstraints_ = std::move(constraints);
}

// Compact mode leaves the instructions and the PIN visible. The full-card constraints are switched
// off because they tie the PIN to the mascot, which is now hidden, and the column is taken out and
// added again to change its gravity. The other branch needn't move it back:
// viewDidMoveToExternalDisplayWithSize passes false only while the card has not gone compact.
void LDGClassInfoViewController::updateConstraintsForCompactMode(bool compact) {
  titleTextField()->setHidden(compact);
  mascotView()->setHidden(compact);
  if (compact) {
    DFLayoutConstraint::deactivateConstraints(compactModeNonActiveConstraints_);
    horizontalStackView()->removeView(verticalStackView());
    horizontalStackView()->addViewInGravity(verticalStackView(), Gravity::center);
  } else {
    DFLayoutConstraint::activateConstraints(compactModeNonActiveConstraints_);
  }
}

// The callback holds the controller weakly, so the observation the controller keeps does not in
// turn keep the controller alive. The Initial option asks for a first call with the present PIN,
// so the panes don't wait for a change. The callback ignores the change it is given and has
// updatePinDigits read the current value.
void LDGClassInfoViewController::beginObservingViewModel() {
  std::weak_ptr<LDGClassInfoViewController> weakSelf = sharedAs<LDGClassInfoViewController>();
  pinObservation_ = viewModel_->pinObservable().addObserver(
      "invitationPin", PFKeyValueObservingOptionInitial | PFKeyValueObservingOptionNew,
      [weakSelf](const PFKeyValueChange&) {
        if (auto self = weakSelf.lock()) self->updatePinDigits();
      });
}

void LDGClassInfoViewController::updatePinDigits() {
  // A PIN shorter than four characters leaves the missing panes blank.
  for (std::size_t index = 0; index < 4; ++index) {
    const std::string pin = viewModel_->invitationPin();
    // A PIN of "12" gives "1", "2" and two blanks; "12345" shows its first four characters. The
    // index test also keeps substr from throwing on a start past the end. Positions count bytes,
    // so each character is taken to be one byte long.
    digitView(index)->setDigit(index < pin.size() ? pin.substr(index, 1) : std::string(" "));
  }
}
