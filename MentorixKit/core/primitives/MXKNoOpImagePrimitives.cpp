/*
 * Answers requests for named images by recording them: the story is a fixed tag followed by the
 * arguments, and no image is looked up. Equal requests therefore give equal images.
 */
#include "MentorixKit/core/primitives/MXKNoOpImagePrimitives.h"

#include "MentorixKit/core/primitives/MXKNoOpImage.h"

namespace {

// No bundle means the main bundle, so passing null or the main bundle gives the same story. The
// path steps in when a bundle has no identifier.
std::string bundleTag(const PFBundleRef& given) {
  PFBundleRef bundle = given ? given : PFBundle::mainBundle();
  return bundle->bundleIdentifier().value_or(bundle->bundlePath());
}

MXKImagePrimitives::ImageRef story(std::vector<std::string> s) { return std::make_shared<MXKNoOpImage>(std::move(s)); }

}  // namespace

MXKImagePrimitives::ImageRef MXKNoOpImagePrimitives::imageNamedInBundle(const std::string& name,
                                                                        const PFBundleRef& bundle) {
  return story({"image-named-in-bundle", name, bundleTag(bundle)});
}

MXKImagePrimitives::ImageRef MXKNoOpImagePrimitives::templateImageNamedInBundle(const std::string& name,
                                                                                const PFBundleRef& bundle) {
  return story({"template-image-named-in-bundle", name, bundleTag(bundle)});
}

MXKImagePrimitives::ImageRef MXKNoOpImagePrimitives::imageWithData(const PFData& data) {
  // The optional built from the argument holds a value, so the result is not null, even for empty
  // data.
  return MXKNoOpImage::imageWithData(data);
}

MXKImagePrimitives::ImageRef MXKNoOpImagePrimitives::imageWithCGImage(const PFImageRef& image) {
  return std::make_shared<MXKNoOpImage>(image);
}

MXKImagePrimitives::ImageRef MXKNoOpImagePrimitives::systemImageNamed(const std::string& name) {
  return story({"system-image-named", name});
}

// Empty in its story only: the image still measures 32 by 32 and can generate a picture.
MXKImagePrimitives::ImageRef MXKNoOpImagePrimitives::emptyImage() { return story({"empty"}); }
