#pragma once
// Operations on platform images: PNG encoding and decoding (libpng), JPEG
// decoding (libjpeg-turbo), sizes, high-quality resizing. "create" operations hand the caller its own
// reference; an image that is already right may come back as the same object.

#include <cstddef>
#include <optional>

#include "MentorixKit/core/graphics/MXKImageDecodeWork.h"
#include "platform/foundation/PFData.h"
#include "platform/foundation/PFGeometry.h"
#include "platform/foundation/PFImage.h"

class MXKCGImageUtilities {
 public:
  static std::optional<PFData> PNGRepresentationForCGImage(const PFImageRef& image);
  // What a decoded image may hold: its size is read from the header before a
  // pixel is decoded, so a small file that claims a huge picture costs
  // nothing. 16 M pixels is 64 MB, a 5K screen and every picture a device
  // takes; an icon, a preview or a student picture is far smaller.
  static constexpr std::size_t kMaximumDecodedSide = 8192;
  static constexpr std::size_t kMaximumDecodedPixels = std::size_t(16) << 20;
  // A PNG or JPEG image. A PNG larger than the bound is refused; a larger
  // JPEG is decoded at a half, a quarter or an eighth of its size, and
  // refused when even that is too large. The work is bounded too: a PNG's
  // image data is inflated no further than its last row, a JPEG may have
  // only so many scans (detail/MXKPNGDecoding.h, detail/MXKJPEGDecoding.h).
  // Pictures from outside are decoded off the main thread all the same.
  static PFImageRef createCGImageWithData(const std::optional<PFData>& data);
  // The same, reduced as it is decoded to fit `maximumSide` pixels a side
  // when it is larger (keeping its shape): a use asks for the size it
  // shows, and a large picture never costs its whole bitmap. A picture the
  // decoder must hold whole (a progressive JPEG's coefficients, an
  // interlaced PNG's rows) is refused when that passes the working memory
  // of the size shown (mxk_decodeWorkingBytesForSide, detail/MXKRowReducer.h).
  static PFImageRef createCGImageWithDataFittingSide(const std::optional<PFData>& data, std::size_t maximumSide,
                                                     MXKImageDecodeWork* work = nullptr);
  // The pixel size a PNG's or a JPEG's header gives, or nothing for neither.
  static std::optional<PFSize> pixelSizeOfImageData(const PFData& data);
  // Whether createCGImageWithData would decode the image within the bound,
  // judged from its header alone.
  static bool imageDataFitsDecodingBound(const PFData& data);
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
