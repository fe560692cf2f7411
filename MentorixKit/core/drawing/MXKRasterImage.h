#pragma once
// An image of the raster primitives: pixels and how many of them make a
// point. It draws into the calling thread's current raster context and
// encodes as PNG.

#include <memory>
#include <optional>
#include <string>

#include "MentorixKit/core/primitives/MXKImage.h"
#include "platform/foundation/PFImage.h"
#include "platform/foundation/PFObject.h"

class MXKRasterImage : public PFObject, public MXKImage {
 public:
  using ImageRef = std::shared_ptr<MXKImage>;
  // A null image is an image of no pixels (size 0 by 0).
  MXKRasterImage(PFImageRef pixels, double scale, bool templateImage = false);

  const PFImageRef& pixels() const { return pixels_; }
  double scale() const { return scale_; }

  ImageRef imageByResizingToSize(PFSize size) override;
  // The image unscaled, centred on a transparent canvas of the size.
  ImageRef imageByEnlargingCanvasToSize(PFSize size) override;
  ImageRef imageByAspectFittingToBox(PFSize box) override;
  ImageRef imageWithRenderingModeTemplate() override;
  ImageRef imageWithRenderingModeOriginal() override;
  // There is no JPEG encoder here: the PNG form.
  PFData JPEGRepresentationWithCompressionFactor(double) override { return PNGRepresentation(); }
  bool isLargerThanSize(PFSize size) override;
  void drawInRect(PFRect rect) override;
  ImageRef localizedImage() override { return sharedAs<MXKRasterImage>(); }
  // Empty for an image of no pixels.
  PFData PNGRepresentation() override;
  PFSize size() override;
  PFImageRef CGImage() override { return pixels_; }
  bool isTemplateImage() override { return template_; }
  std::optional<std::string> accessibilityDescription() override { return accessibilityDescription_; }
  void setAccessibilityDescription(std::optional<std::string> description) override {
    accessibilityDescription_ = std::move(description);
  }
  std::string description() const override;

 private:
  ImageRef redrawn(PFSize canvas, PFRect frame);

  PFImageRef pixels_;
  double scale_;
  bool template_;
  std::optional<std::string> accessibilityDescription_;
};
