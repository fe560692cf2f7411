// Feeds arbitrary bytes, as a student's photo file or a cached picture
// holds them, to the picture decoders (PNG, and JPEG by its signature); a
// decoded picture is encoded again and drawn scaled into a raster context.
// Nothing may crash, and a decoded picture must hold the pixels its size
// promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "MentorixKit/core/drawing/MXKRasterCanvas.h"
#include "MentorixKit/core/graphics/MXKCGImageUtilities.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  PFImageRef image = MXKCGImageUtilities::createCGImageWithData(PFData(data, data + size));
  if (!image) return 0;
  if (image->pixels().size() < image->bytesPerRow() * image->height() || image->bytesPerRow() < 4 * image->width()) {
    std::abort();
  }
  if (!MXKCGImageUtilities::PNGRepresentationForCGImage(image)) std::abort();
  if (auto context = MXKMakeRasterGraphicsContext({16, 16}, 1, false)) {
    context->drawImageInRect(image, {{0, 0}, {16, 16}});
  }
  return 0;
}
