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
  const PFData bytes(data, data + size);
  if (size > 0) {
    const std::size_t side = 1 + data[size - 1] % 200;
    if (PFImageRef reduced = MXKCGImageUtilities::createCGImageWithDataFittingSide(bytes, side)) {
      if (reduced->width() > side || reduced->height() > side || reduced->width() == 0 || reduced->height() == 0 ||
          reduced->pixels().size() < reduced->bytesPerRow() * reduced->height()) {
        std::abort();
      }
    }
  }
  PFImageRef image = MXKCGImageUtilities::createCGImageWithData(bytes);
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
