#pragma once
// User-interface primitives that really draw: colours, fonts, images, text
// attributes and offscreen contexts of the raster family (cairo and pango);
// every other family is the do-nothing one. What a process with no windows
// of its own installs to make pictures.

#include "MentorixKit/core/primitives/MXKNoOpUIPrimitives.h"

class MXKRasterUIPrimitives : public MXKNoOpUIPrimitives {
 public:
  MXKRasterUIPrimitives();
  std::shared_ptr<MXKColorPrimitives> color() override { return color_; }
  std::shared_ptr<MXKFontPrimitives> font() override { return font_; }
  std::shared_ptr<MXKImagePrimitives> image() override { return image_; }
  std::shared_ptr<MXKAttributedStringPrimitives> attributedString() override { return attributedString_; }
  std::shared_ptr<MXKGraphicsContextPrimitives> graphicsContext() override { return graphicsContext_; }

 private:
  std::shared_ptr<MXKColorPrimitives> color_;
  std::shared_ptr<MXKFontPrimitives> font_;
  std::shared_ptr<MXKImagePrimitives> image_;
  std::shared_ptr<MXKAttributedStringPrimitives> attributedString_;
  std::shared_ptr<MXKGraphicsContextPrimitives> graphicsContext_;
};
