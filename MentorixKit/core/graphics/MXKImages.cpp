/*
 * Passes image requests on to the image primitives that MXK::P() leads to, and keeps no state of
 * its own. Names, data and platform images go through unchanged. The mentorixKit variants add the
 * bundle that mentorixKitBundle finds, so that lookup decides where the library's own pictures
 * come from.
 */
#include "MentorixKit/core/graphics/MXKImages.h"

#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/primitives/MXKImagePrimitives.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/primitives/MXKUIPrimitives.h"

namespace {
// The returned pointer shares ownership, so the primitives stay alive until the forwarded call has
// finished.
std::shared_ptr<MXKImagePrimitives> images() { return MXK::P()->UI()->image(); }
}  // namespace

PFBundleRef MXKImages::mentorixKitBundle() {
  // The function's own address is the search key: it lies in whichever binary this code is linked
  // into, so moving the function to another binary changes where both mentorixKit lookups search.
  return PFBundle::bundleForAddress(reinterpret_cast<const void*>(&MXKImages::mentorixKitBundle));
}

std::shared_ptr<MXKImage> MXKImages::emptyImage() { return images()->emptyImage(); }
std::shared_ptr<MXKImage> MXKImages::systemImageNamed(const std::string& name) {
  return images()->systemImageNamed(name);
}
std::shared_ptr<MXKImage> MXKImages::imageNamed(const std::string& name) { return images()->imageNamed(name); }
std::shared_ptr<MXKImage> MXKImages::templateImageNamed(const std::string& name) {
  return images()->templateImageNamed(name);
}
std::shared_ptr<MXKImage> MXKImages::mentorixKitImageNamed(const std::string& name) {
  return images()->imageNamedInBundle(name, mentorixKitBundle());
}
std::shared_ptr<MXKImage> MXKImages::mentorixKitTemplateImageNamed(const std::string& name) {
  return images()->templateImageNamedInBundle(name, mentorixKitBundle());
}
std::shared_ptr<MXKImage> MXKImages::imageWithData(const PFData& data) { return images()->imageWithData(data); }
std::shared_ptr<MXKImage> MXKImages::imageWithCGImage(const PFImageRef& image) {
  return images()->imageWithCGImage(image);
}
