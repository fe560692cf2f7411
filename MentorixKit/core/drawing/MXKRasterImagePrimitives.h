#pragma once
// Images that hold pixels: PNG data decoded, platform images wrapped, the
// person and group silhouettes drawn, system symbols drawn from the
// desktop icon theme (LSKSystemSymbols) or, for the ones no theme shows,
// from this library's own SVG of the symbol's name, and a bundle's SVG
// images. Other images by name from bundles stay with the do-nothing
// primitives.

#include "MentorixKit/core/primitives/MXKNoOpImagePrimitives.h"

class MXKRasterImagePrimitives : public MXKNoOpImagePrimitives {
 public:
  // A symbol's picture is this many points wide and high.
  static constexpr double kSymbolPointSize = 32;

  // The bundle's "<name>.svg" drawn, when it has one.
  ImageRef imageNamedInBundle(const std::string& name, const PFBundleRef& bundle) override;
  // The silhouettes for "MXKUserSilhouette" and "MXKGroupSilhouette"; else
  // as imageNamedInBundle, as a template.
  ImageRef templateImageNamedInBundle(const std::string& name, const PFBundleRef& bundle) override;
  // Nothing for data that is not a PNG image within the decoder's bounds.
  ImageRef imageWithData(const PFData& data) override;
  ImageRef imageWithCGImage(const PFImageRef& image) override;
  // A template image, or nothing for a symbol with no picture.
  ImageRef systemImageNamed(const std::string& name) override;
  // An image of no pixels.
  ImageRef emptyImage() override;
};
