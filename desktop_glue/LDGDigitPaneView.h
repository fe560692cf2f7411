#pragma once
// One digit of the invitation PIN: a white rounded pane 70 to 128 points
// wide and 1.4 times as tall, its character centred in a font 0.6 of the
// pane's height (set once the pane has a size, and again whenever its
// height changes).

#include <optional>
#include <string>

#include "platform/deskframe/DFTextField.h"

class LDGDigitPaneView : public DFView {
 public:
  // Builds the pane (buildView) at once; `containerView`, when given, is
  // added as the pane's first subview.
  static std::shared_ptr<LDGDigitPaneView> make(std::shared_ptr<DFView> containerView = nullptr);

  const std::optional<std::string>& digit() const { return digit_; }
  // An equal text changes nothing.
  void setDigit(const std::string& digit);
  const std::shared_ptr<DFTextField>& characterLabel() const { return characterLabel_; }
  const std::shared_ptr<DFView>& containerView() const { return containerView_; }
  void updateFont();
  void viewWillDraw() override;

 private:
  void buildView();

  std::optional<std::string> digit_;
  std::shared_ptr<DFView> containerView_;
  std::shared_ptr<DFTextField> characterLabel_;
};
