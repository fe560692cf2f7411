#pragma once
// Image primitives whose images only record how they were asked for.

#include "MentorixKit/core/primitives/MXKImage.h"
#include "MentorixKit/core/primitives/MXKImagePrimitives.h"
#include "platform/foundation/PFBundle.h"
#include "platform/foundation/PFImage.h"
#include "platform/foundation/PFObject.h"

class MXKNoOpImagePrimitives : public PFObject, public MXKImagePrimitives {
 public:
  ImageRef imageNamed(const std::string& name) override { return imageNamedInBundle(name, nullptr); }
  // Records the bundle's identifier (the main bundle when none is given; its
  // path when it has no identifier).
  ImageRef imageNamedInBundle(const std::string& name, const PFBundleRef& bundle) override;
  ImageRef templateImageNamed(const std::string& name) override { return templateImageNamedInBundle(name, nullptr); }
  // Its own tag, but like the plain variant the template flag stays off.
  ImageRef templateImageNamedInBundle(const std::string& name, const PFBundleRef& bundle) override;
  ImageRef imageWithData(const PFData& data) override;
  ImageRef imageWithCGImage(const PFImageRef& image) override;
  ImageRef systemImageNamed(const std::string& name) override;
  ImageRef emptyImage() override;
};
