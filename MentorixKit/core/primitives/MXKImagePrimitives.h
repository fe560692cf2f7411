/*
 * Abstract source of images behind one shared handle type, ImageRef. Named images come in plain
 * and template forms, each with a variant that takes a bundle. No call has an error parameter, so
 * the handle is all a caller gets back from a lookup or a decode.
 */
#pragma once
// Images by name, from data, from a platform image, and system symbols.

#include <memory>
#include <string>

#include "platform/foundation/PFData.h"

class MXKImage;
class PFBundle;
class PFImage;

class MXKImagePrimitives {
 public:
  using ImageRef = std::shared_ptr<MXKImage>;
  virtual ~MXKImagePrimitives() = default;
  virtual ImageRef imageNamed(const std::string& name) = 0;
  virtual ImageRef imageNamedInBundle(const std::string& name, const std::shared_ptr<PFBundle>& bundle) = 0;
  virtual ImageRef templateImageNamed(const std::string& name) = 0;
  virtual ImageRef templateImageNamedInBundle(const std::string& name, const std::shared_ptr<PFBundle>& bundle) = 0;
  virtual ImageRef imageWithData(const PFData& data) = 0;
  virtual ImageRef imageWithCGImage(const std::shared_ptr<PFImage>& image) = 0;
  virtual ImageRef systemImageNamed(const std::string& name) = 0;
  virtual ImageRef emptyImage() = 0;
};
