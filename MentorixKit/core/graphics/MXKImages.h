#pragma once
// The one way the library asks for an image: every call goes to the image
// primitives of the installed primitives, read afresh each time.

#include <memory>
#include <string>

#include "MentorixKit/core/primitives/MXKImage.h"
#include "platform/foundation/PFBundle.h"
#include "platform/foundation/PFData.h"
#include "platform/foundation/PFImage.h"

class MXKImages {
 public:
  static std::shared_ptr<MXKImage> emptyImage();
  static std::shared_ptr<MXKImage> systemImageNamed(const std::string& name);
  static std::shared_ptr<MXKImage> imageNamed(const std::string& name);
  static std::shared_ptr<MXKImage> templateImageNamed(const std::string& name);
  // From the library's own bundle (the folder the library was loaded from).
  static std::shared_ptr<MXKImage> mentorixKitImageNamed(const std::string& name);
  static std::shared_ptr<MXKImage> mentorixKitTemplateImageNamed(const std::string& name);
  static std::shared_ptr<MXKImage> imageWithData(const PFData& data);
  static std::shared_ptr<MXKImage> imageWithCGImage(const PFImageRef& image);
  static PFBundleRef mentorixKitBundle();
};
