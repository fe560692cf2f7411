#pragma once
// Shows an image: scaled to fill (each axis on its own) or proportionally
// (up or down, centred); a template image is drawn as a mask in the tint.

#include "platform/deskframe/DFImage.h"
#include "platform/deskframe/DFView.h"

class DFImageView : public DFView {
 public:
  // The toolkit's scaling numbers.
  enum class Scaling : int { proportionallyDown = 0, axesIndependently = 1, none = 2, proportionallyUpOrDown = 3 };

  explicit DFImageView(PFRect frame = {}) : DFView(frame) {}

  const DFImageRef& image() const { return image_; }
  void setImage(DFImageRef image) { image_ = std::move(image); }
  Scaling imageScaling() const { return scaling_; }
  void setImageScaling(Scaling scaling) { scaling_ = scaling; }
  // 0: centred.
  int imageAlignment() const { return alignment_; }
  void setImageAlignment(int alignment) { alignment_ = alignment; }
  const std::optional<DFColor>& contentTintColor() const { return tint_; }
  void setContentTintColor(std::optional<DFColor> color) { tint_ = color; }

  void drawContent(DFDrawingContext& context) override;

 private:
  DFImageRef image_;
  Scaling scaling_ = Scaling::proportionallyDown;
  int alignment_ = 0;
  std::optional<DFColor> tint_;
};

// A translucent light blur over what lies behind it; here a veil of white.
class DFVisualEffectView : public DFView {
 public:
  explicit DFVisualEffectView(PFRect frame = {}) : DFView(frame) {}
  int material() const { return material_; }
  void setMaterial(int material) { material_ = material; }
  int blendingMode() const { return blendingMode_; }
  void setBlendingMode(int mode) { blendingMode_ = mode; }
  int state() const { return state_; }
  void setState(int state) { state_ = state; }
  void drawContent(DFDrawingContext& context) override;

 private:
  int material_ = 0;
  int blendingMode_ = 0;
  int state_ = 0;
};
