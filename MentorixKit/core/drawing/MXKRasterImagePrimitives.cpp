/*
 * Finds or draws the pixels for a requested image and wraps them with the scale that gives the
 * wanted size in points. Requests by name try pictures drawn here first: silhouettes, symbols or a
 * bundle's SVG. Plain and template bundle images then fall back to the base class, while a system
 * symbol without a picture gives null. SVG pictures and silhouettes are kept for the life of the
 * process and shared between the images made from them.
 */
#include "MentorixKit/core/drawing/MXKRasterImagePrimitives.h"

#include <map>
#include <mutex>

#include "MentorixKit/core/drawing/MXKRasterCanvas.h"
#include "MentorixKit/core/drawing/MXKRasterImage.h"
#include "MentorixKit/core/graphics/MXKCGImageUtilities.h"
#include "MentorixKit/core/graphics/MXKImages.h"
#include "platform/foundation/PFPath.h"
#include "platform/lessonarykit/desktop/LSKSVGImage.h"
#include "platform/lessonarykit/desktop/LSKSystemSymbols.h"

namespace {

constexpr double kSilhouetteSide = 64;

// One head and shoulders in grey on a transparent square; two side by side
// for a group.
PFImageRef drawSilhouette(bool group) {
  // Scale 2 gives 128 by 128 pixels; templateImageNamedInBundle must wrap them with the same 2 to
  // get 64 points back.
  auto context = MXKMakeRasterGraphicsContext({kSilhouetteSide, kSilhouetteSide}, 2, false);
  if (!context) return nullptr;
  context->setFillColor(std::make_shared<PFColor>(std::string("kPFColorSpaceSRGB"),
                                                  std::vector<double>{0.56, 0.56, 0.58, 1}));
  // Draws a head and, below it, a larger circle for the shoulders, centred on cx and sized by
  // unit. With unit 64 the circle runs from y = 37.12 to 83.2, so the canvas edge at 64 cuts it
  // off and leaves only the rounded top.
  auto person = [&](double cx, double unit) {
    context->fillEllipseInRect({{cx - unit * 0.18, unit * 0.14}, {unit * 0.36, unit * 0.38}});
    context->fillEllipseInRect({{cx - unit * 0.36, unit * 0.58}, {unit * 0.72, unit * 0.72}});
  };
  if (group) {
    person(kSilhouetteSide * 0.33, kSilhouetteSide * 0.8);
    person(kSilhouetteSide * 0.67, kSilhouetteSide * 0.8);
  } else {
    person(kSilhouetteSide / 2, kSilhouetteSide);
  }
  return context->makeImage();
}

// The bundle's SVG of that name (one file inside its resources), drawn as
// symbols are; each file drawn once per process.
PFImageRef bundleSVG(const std::string& name, const PFBundleRef& bundle) {
  if (!bundle || name.empty()) return nullptr;
  const std::string path = PFPathByAppendingComponent(bundle->resourcePath(), PFSanitizedPathComponent(name + ".svg"));
  static std::mutex mutex;
  static auto* drawn = new std::map<std::string, PFImageRef>;  // lives for the process
  {
    // The lock covers only the map, so a slow drawing does not hold up other threads. Two threads
    // may therefore draw the same file at once; emplace keeps the first result and both return it.
    // A null result is stored too, so that path is not tried again.
    std::lock_guard lock(mutex);
    if (auto found = drawn->find(path); found != drawn->end()) return found->second;
  }
  PFImageRef pixels = LSKImageWithSVGFile(path, LSKSystemSymbols::kPictureSide);
  std::lock_guard lock(mutex);
  return drawn->emplace(path, std::move(pixels)).first->second;
}

// The scale is chosen so that a picture kPictureSide pixels wide measures kSymbolPointSize points.
MXKImagePrimitives::ImageRef symbolImage(PFImageRef pixels, bool templateImage) {
  return std::make_shared<MXKRasterImage>(std::move(pixels),
                                          LSKSystemSymbols::kPictureSide / MXKRasterImagePrimitives::kSymbolPointSize,
                                          templateImage);
}

}  // namespace

MXKImagePrimitives::ImageRef MXKRasterImagePrimitives::imageNamedInBundle(const std::string& name,
                                                                          const PFBundleRef& bundle) {
  if (auto pixels = bundleSVG(name, bundle)) return symbolImage(std::move(pixels), false);
  return MXKNoOpImagePrimitives::imageNamedInBundle(name, bundle);
}

MXKImagePrimitives::ImageRef MXKRasterImagePrimitives::systemImageNamed(const std::string& name) {
  PFImageRef pixels = LSKSystemSymbols::pictureOfSymbol(name);
  if (!pixels) pixels = bundleSVG(name, MXKImages::mentorixKitBundle());
  if (!pixels) return nullptr;
  return symbolImage(std::move(pixels), true);
}

MXKImagePrimitives::ImageRef MXKRasterImagePrimitives::templateImageNamedInBundle(const std::string& name,
                                                                                  const PFBundleRef& bundle) {
  // Checked before the bundle, so an SVG of the same name there is not used. Both silhouettes are
  // drawn on the first request for either, and later images share those pixels.
  if (name == "MXKUserSilhouette" || name == "MXKGroupSilhouette") {
    static const PFImageRef user = drawSilhouette(false);
    static const PFImageRef group = drawSilhouette(true);
    return std::make_shared<MXKRasterImage>(name == "MXKUserSilhouette" ? user : group, 2, true);
  }
  if (auto pixels = bundleSVG(name, bundle)) return symbolImage(std::move(pixels), true);
  return MXKNoOpImagePrimitives::templateImageNamedInBundle(name, bundle);
}

MXKImagePrimitives::ImageRef MXKRasterImagePrimitives::imageWithData(const PFData& data) {
  PFImageRef pixels = MXKCGImageUtilities::createCGImageWithData(data);
  if (!pixels) return nullptr;
  return std::make_shared<MXKRasterImage>(std::move(pixels), 1);
}

MXKImagePrimitives::ImageRef MXKRasterImagePrimitives::imageWithCGImage(const PFImageRef& image) {
  return std::make_shared<MXKRasterImage>(image, 1);
}

MXKImagePrimitives::ImageRef MXKRasterImagePrimitives::emptyImage() {
  return std::make_shared<MXKRasterImage>(nullptr, 1);
}
