#pragma once
// Makes images.

#include <memory>
#include <optional>
#include <string>
#include "MentorixKit/core/MXKImage.h"
#include "platform/foundation/PFBundle.h"
#include "platform/foundation/PFData.h"
#include "platform/foundation/PFImage.h"

// Factory interface whose calls all answer a shared MXKImage. Images come from names, with or
// without an explicit bundle, from encoded data or from an existing platform image.
class MXKImagePrimitives {
 public:
  using ImageRef = std::shared_ptr<MXKImage>;
  virtual ~MXKImagePrimitives() = default;
  virtual ImageRef imageNamed(const std::string& name) = 0;
  virtual ImageRef imageNamedInBundle(const std::string& name, const PFBundleRef& bundle) = 0;
  virtual ImageRef templateImageNamed(const std::string& name) = 0;
  virtual ImageRef templateImageNamedInBundle(const std::string& name, const PFBundleRef& bundle) = 0;
  // Takes optional data, so the result of PNGRepresentation or
  // JPEGRepresentationWithCompressionFactor can be passed on without unwrapping it first.
  virtual ImageRef imageWithData(const std::optional<PFData>& data) = 0;
  virtual ImageRef imageWithCGImage(const PFImageRef& image) = 0;
  virtual ImageRef systemImageNamed(const std::string& name) = 0;
  virtual ImageRef emptyImage() = 0;
};
