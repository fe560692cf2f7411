#pragma once
// Operations on platform images: PNG encoding and decoding (libpng), sizes,
// high-quality resizing. "create" operations hand the caller its own
// reference; an image that is already right may come back as the same object.

#include <optional>

#include "platform/foundation/PFData.h"
#include "platform/foundation/PFGeometry.h"
#include "platform/foundation/PFImage.h"

class MXKCGImageUtilities {
 public:
  static std::optional<PFData> PNGRepresentationForCGImage(const PFImageRef& image);
  // Refuses images above 16384 pixels on a side or 64 M pixels in all.
  static PFImageRef createCGImageWithData(const std::optional<PFData>& data);
  static PFSize pixelSizeOfCGImage(const PFImageRef& image);
  // A zero scale is a programming error.
  static PFSize pointSizeOfCGImage(const PFImageRef& image, unsigned long scale);
  static PFImageRef createCGImageByResizingCGImageToPointWidthPointHeightScale(const PFImageRef& image,
                                                                               unsigned long width,
                                                                               unsigned long height,
                                                                               unsigned long scale);
  static PFImageRef createCGImageByResizingCGImageToPixelWidthPixelHeight(const PFImageRef& image,
                                                                          unsigned long width, unsigned long height);
  // The image's colour space, or a new sRGB space when it has none.
  static PFColorSpaceRef colorSpaceForCGImage(const PFImageRef& image);
  // Drops the caller's reference.
  static void safeRelease(PFImageRef& image) { image.reset(); }
  // Row size of the images made here: 4 bytes a pixel, rounded up to 64 bytes.
  static std::size_t bytesPerRowForWidth(std::size_t width) { return (4 * width + 63) / 64 * 64; }
};
