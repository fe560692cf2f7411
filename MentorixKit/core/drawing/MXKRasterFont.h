#pragma once
// A font of the raster primitives: the sans-serif system face at a size,
// plain or bold; it measures with the same layout the contexts draw with.

#include "MentorixKit/core/primitives/MXKFont.h"
#include "MentorixKit/core/primitives/MXKFontPrimitives.h"
#include "platform/foundation/PFObject.h"

class MXKRasterFont : public PFObject, public MXKFont {
 public:
  MXKRasterFont(double pointSize, bool bold) : pointSize_(pointSize), bold_(bold) {}
  double pointSize() const { return pointSize_; }
  bool isBold() const { return bold_; }
  double widthOfString(const std::string& string) override;

  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  std::string description() const override;

 private:
  double pointSize_;
  bool bold_;
};

class MXKRasterFontPrimitives : public PFObject, public MXKFontPrimitives {
 public:
  std::shared_ptr<MXKFont> systemFontOfSize(double size) override {
    return std::make_shared<MXKRasterFont>(size, false);
  }
  std::shared_ptr<MXKFont> boldSystemFontOfSize(double size) override {
    return std::make_shared<MXKRasterFont>(size, true);
  }
  std::shared_ptr<MXKFont> systemFont() override { return systemFontOfSize(systemFontSize()); }
  double systemFontSize() override { return 13.0; }
  double smallSystemFontSize() override { return 11.0; }
};
