#pragma once
// Images that hold pixels: PNG data decoded, platform images wrapped, the
// person and group silhouettes drawn; there are no system symbols. Images by
// name from bundles stay with the do-nothing primitives.

#include "MentorixKit/core/primitives/MXKNoOpImagePrimitives.h"

class MXKRasterImagePrimitives : public MXKNoOpImagePrimitives {
 public:
  // The silhouettes for "MXKUserSilhouette" and "MXKGroupSilhouette".
  ImageRef templateImageNamedInBundle(const std::string& name, const PFBundleRef& bundle) override;
  // Nothing for data that is not a PNG image within the decoder's bounds.
  ImageRef imageWithData(const PFData& data) override;
  ImageRef imageWithCGImage(const PFImageRef& image) override;
  ImageRef systemImageNamed(const std::string&) override { return nullptr; }
  // An image of no pixels.
  ImageRef emptyImage() override;
};
