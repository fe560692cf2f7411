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
