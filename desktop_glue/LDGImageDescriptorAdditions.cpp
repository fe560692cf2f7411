/*
 * Turns an image descriptor into a toolkit image by giving its resolver one handler for each kind
 * of source. The handlers write to one local result, which stays null if the source is missing or
 * cannot be decoded. PNG bytes, whether given directly or read from a file or bundle, go through
 * the same decoder.
 */
#include "desktop_glue/LDGImageDescriptorAdditions.h"

#include "MentorixKit/core/drawing/MXKRasterImagePrimitives.h"
#include "MentorixKit/core/primitives/MXKImage.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFPath.h"
#include "platform/lessonarykit/desktop/LSKSVGImage.h"
#include "platform/lessonarykit/desktop/LSKSystemSymbols.h"

DFImageRef ldg_imageWithPNGData(const PFData& data, const std::string& name) {
  MXKRasterImagePrimitives decoder;
  auto image = decoder.imageWithData(data);
  if (!image || !image->CGImage()) return nullptr;
  return std::make_shared<DFImage>(image->CGImage(), name);
}

DFImageRef ldg_image(const MXKImageDescriptor& descriptor) {
  DFImageRef result;
  // The handlers capture result and descriptor by reference, so they are valid only during this
  // call.
  descriptor.resolve()(
      [&](const std::string& systemName) {
        result = DFImage::systemSymbolImageNamed(systemName, std::nullopt);
        return result != nullptr;
      },
      [&](const PFData& data) { result = ldg_imageWithPNGData(data); },
      [&](const PFURL& url) {
        PFErrorRef error;
        auto data = PFFileManager::defaultManager().contentsAtPath(url.path(), 64u << 20, &error);
        // Only a failed read is logged here; a file that is read but does not decode just leaves
        // the result null.
        if (!data) {
          mxk_lessonaryGeneral().error("Failed to resolve image descriptor: %{public}@. Error: %{public}@.",
                                       descriptor.description(), PFVerboseDescription(error));
          return;
        }
        result = ldg_imageWithPNGData(*data);
      },
      [&](const PFBundleRef& bundle, const std::string& imageName) {
        // The name may come from a peer: it stays one file inside the bundle.
        if (!bundle) return;
        // A drawing of the name first (the mascots are), else a PNG.
        const std::string svg = PFPathByAppendingComponent(bundle->resourcePath(), PFSanitizedPathComponent(imageName + ".svg"));
        if (auto pixels = LSKImageWithSVGFile(svg, LSKSystemSymbols::kPictureSide)) {
          result = std::make_shared<DFImage>(pixels, imageName);
          return;
        }
        // Reached when the drawing gave no pixels. A missing PNG is not logged and leaves the
        // result null.
        const std::string path = PFPathByAppendingComponent(bundle->resourcePath(), PFSanitizedPathComponent(imageName + ".png"));
        if (auto data = PFFileManager::defaultManager().contentsAtPath(path)) result = ldg_imageWithPNGData(*data, imageName);
      });
  return result;
}
