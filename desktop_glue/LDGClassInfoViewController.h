#pragma once
// The class card shown on an external display while students are invited:
// the welcome title, the instructions, the mascot on the class colour, and
// the PIN in four panes, which follow the model's PIN as it changes. Told
// of a screen whose size differs from its own, the card drops for good to a
// compact form with the instructions and the PIN only, centred.

#include <array>

#include "MentorixKit/core/primitives/MXKSecondaryContentViewController.h"
#include "desktop_glue/LDGClassInfoViewModel.h"
#include "desktop_glue/LDGDigitPaneView.h"
#include "platform/deskframe/DFImageView.h"
#include "platform/deskframe/DFStackView.h"
#include "platform/deskframe/DFVisualEffectView.h"
#include "platform/deskframe/DFViewController.h"
#include "platform/foundation/PFCancelable.h"

class LDGClassInfoViewController : public DFViewController, public MXKSecondaryContentViewController {
 public:
  static std::shared_ptr<LDGClassInfoViewController> viewControllerForViewModel(
      std::shared_ptr<LDGClassInfoViewModel> viewModel);
  explicit LDGClassInfoViewController(std::shared_ptr<LDGClassInfoViewModel> viewModel)
      : viewModel_(std::move(viewModel)) {}

  // The screen the card is shown on: type and gaps fit its size, then
  // compact mode is decided.
  void viewDidMoveToExternalDisplayWithSize(PFSize size) override;
  void updateConstraintsForCompactMode(bool compact);
  void updatePinDigits();
  void beginObservingViewModel();
  void endObservingViewModel() { pinObservation_.reset(); }

  const std::shared_ptr<LDGClassInfoViewModel>& viewModel() const { return viewModel_; }
  bool isCompactMode() const { return compactMode_; }
  const std::vector<DFConstraintRef>& compactModeNonActiveConstraints() const { return compactModeNonActiveConstraints_; }

  const std::shared_ptr<DFImageView>& backgroundImageView();
  const std::shared_ptr<DFVisualEffectView>& backgroundBlurView();
  const std::shared_ptr<DFStackView>& horizontalStackView();
  const std::shared_ptr<DFStackView>& verticalStackView();
  const std::shared_ptr<DFTextField>& titleTextField();
  const std::shared_ptr<DFTextField>& instructionsTextField();
  const std::shared_ptr<DFView>& mascotView();
  const std::shared_ptr<DFImageView>& mascotImageView() { return mascotView(), mascotImageView_; }
  const std::shared_ptr<DFStackView>& pinView();
  // 0 to 3: the first to the fourth pane.
  const std::shared_ptr<LDGDigitPaneView>& digitView(std::size_t index);

 protected:
  void loadView() override;

 private:
  // The screen the card's type sizes and gaps are made for.
  static constexpr PFSize kReferenceScreenSize{1920, 1080};
  // What the card's type sizes and side gaps are multiplied by on a screen
  // of `size`: 1 from 1920 x 1080 up, less on a smaller screen.
  static double scaleForScreenSize(PFSize size);
  // The six constraints of the full card with its side gaps times `scale`.
  std::vector<DFConstraintRef> fullCardConstraints(double scale);
  void fitToScreenSize(PFSize size);

  std::shared_ptr<LDGClassInfoViewModel> viewModel_;
  bool compactMode_ = false;
  std::vector<DFConstraintRef> compactModeNonActiveConstraints_;
  std::shared_ptr<DFImageView> backgroundImageView_;
  std::shared_ptr<DFVisualEffectView> backgroundBlurView_;
  std::shared_ptr<DFStackView> horizontalStackView_;
  std::shared_ptr<DFStackView> verticalStackView_;
  std::shared_ptr<DFTextField> titleTextField_;
  std::shared_ptr<DFTextField> instructionsTextField_;
  std::shared_ptr<DFView> mascotView_;
  std::shared_ptr<DFImageView> mascotImageView_;
  std::shared_ptr<DFStackView> pinView_;
  std::array<std::shared_ptr<LDGDigitPaneView>, 4> digitViews_;
  PFCancelableRef pinObservation_;
};
