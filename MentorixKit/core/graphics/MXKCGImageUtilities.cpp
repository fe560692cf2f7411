/*
 * Turns PNG or JPEG data into bitmaps, bitmaps into PNG data, and bitmaps into bitmaps of another
 * size. Decoding picks the codec by the JPEG signature and hands other data to the PNG decoder,
 * with the class limits on side and pixel count passed along. Encoding first undoes the
 * premultiplied alpha, then lets libpng write to memory. A codec failure is logged and gives an
 * empty result. The functions share no state beyond constants.
 */
#include "MentorixKit/core/graphics/MXKCGImageUtilities.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "MentorixKit/core/graphics/detail/MXKJPEGDecoding.h"
#include "MentorixKit/core/graphics/detail/MXKPNGDecoding.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFFormat.h"
#include "platform/lessonarykit/LSKDataAdditions.h"

namespace {

// Limits for the target of a resize; decoding has its own, lower ones in the class.
constexpr std::size_t kMaxSide = 16384;
// Needed beside the side limit: 16384 x 16384 passes that one but has 268435456 pixels. 16384 x
// 4096 is exactly at this limit and is allowed.
constexpr std::size_t kMaxPixels = 64u << 20;

PFErrorRef codecError(const char* message) {
  return PFError::errorWithDomain(PFOSStatusErrorDomain, -1, {{PFLocalizedDescriptionKey, std::string(message)}});
}

std::string sizeText(double width, double height) { return PFFormat("{%g, %g}", width, height); }

// Premultiplied B, G, R, A to straight R, G, B, A.
std::vector<std::uint8_t> straightRGBA(const PFImage& image) {
  // Rows are packed with no padding, which is what the row stride of 0 given to libpng means. The
  // source is read through pixelAt because its rows may be padded.
  std::vector<std::uint8_t> out(image.width() * image.height() * 4);
  std::uint8_t* o = out.data();
  for (std::size_t y = 0; y < image.height(); ++y) {
    for (std::size_t x = 0; x < image.width(); ++x, o += 4) {
      const std::uint8_t* p = image.pixelAt(x, y);
      const unsigned a = p[3];
      // Divides by alpha with rounding to nearest: c = 64 at a = 128 gives (16320 + 64) / 128 =
      // 128. Alpha 0 has no colour to recover and must not reach the division; the minimum catches
      // a colour above its alpha, such as 200 at 100, which would give 510.
      auto un = [a](unsigned c) { return a == 0 ? 0u : std::min(255u, (c * 255u + a / 2) / a); };
      o[0] = static_cast<std::uint8_t>(un(p[2]));
      o[1] = static_cast<std::uint8_t>(un(p[1]));
      o[2] = static_cast<std::uint8_t>(un(p[0]));
      o[3] = static_cast<std::uint8_t>(a);
    }
  }
  return out;
}

}  // namespace

std::optional<PFData> MXKCGImageUtilities::PNGRepresentationForCGImage(const PFImageRef& image) {
  if (!image) return std::nullopt;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image->width());
  png.height = static_cast<png_uint_32>(image->height());
  png.format = PNG_FORMAT_RGBA;
  const std::vector<std::uint8_t> rgba = straightRGBA(*image);
  png_alloc_size_t size = 0;
  // With no buffer, libpng only reports in size how many bytes the PNG needs. The second call,
  // with the same settings, writes them.
  bool ok = png_image_write_to_memory(&png, nullptr, &size, 0, rgba.data(), 0, nullptr) != 0;
  PFData data;
  if (ok) {
    data.resize(size);
    ok = png_image_write_to_memory(&png, data.data(), &size, 0, rgba.data(), 0, nullptr) != 0;
    // The second call sets size to the bytes really written, so the data is cut to that length.
    data.resize(size);
  }
  if (!ok) {
    mxk_lessonaryGeneral().error("Failed to turn CGImage into PNG data: %{public}@",
                                 codecError(png.message)->verboseDescription());
    png_image_free(&png);
    return std::nullopt;
  }
  return data;
}

namespace {

// The sides are checked before the product, so the multiplication cannot overflow. 8192 x 2048 is
// exactly 16777216 pixels and passes; 5000 x 4000 has short enough sides but too many pixels.
bool fitsDecodingBound(std::size_t width, std::size_t height) {
  return width > 0 && height > 0 && width <= MXKCGImageUtilities::kMaximumDecodedSide &&
         height <= MXKCGImageUtilities::kMaximumDecodedSide &&
         width * height <= MXKCGImageUtilities::kMaximumDecodedPixels;
}

}  // namespace

std::optional<PFSize> MXKCGImageUtilities::pixelSizeOfImageData(const PFData& data) {
  auto size = lsk_isJPEGData(data) ? mxk_JPEGPixelSize(data) : mxk_PNGPixelSize(data);
  if (!size) return std::nullopt;
  return PFSize{double(size->first), double(size->second)};
}

// A JPEG is judged by its smallest decoded size, a PNG by its full one. At 20000 x 15000 a JPEG
// passes, since an eighth is 2500 x 1875, while a PNG of that size does not.
bool MXKCGImageUtilities::imageDataFitsDecodingBound(const PFData& data) {
  if (lsk_isJPEGData(data)) {
    auto size = mxk_JPEGPixelSize(data);
    // An eighth of the picture, rounded up, is the smallest the decoder makes.
    return size && fitsDecodingBound((size->first + 7) / 8, (size->second + 7) / 8);
  }
  auto size = mxk_PNGPixelSize(data);
  return size && fitsDecodingBound(size->first, size->second);
}

// A side of 0 asks for no fitting; the class limits still apply.
PFImageRef MXKCGImageUtilities::createCGImageWithData(const std::optional<PFData>& data) {
  return createCGImageWithDataFittingSide(data, 0);
}

// Absent data returns null without a log line, while data that fails to decode is logged with the
// decoder's message. A failed JPEG is not tried again as a PNG.
PFImageRef MXKCGImageUtilities::createCGImageWithDataFittingSide(const std::optional<PFData>& data,
                                                                 std::size_t maximumSide, MXKImageDecodeWork* work) {
  if (!data) return nullptr;
  std::string message;
  // Decoded rows are packed at 4 * width bytes, while resized images have padded rows, so code
  // reading pixels must go by bytesPerRow.
  auto made = [](std::size_t width, std::size_t height, std::vector<std::uint8_t> pixels) {
    return std::make_shared<PFImage>(width, height, 4 * width, std::move(pixels), PFColorSpace::sRGB());
  };
  PFImageRef image;
  if (lsk_isJPEGData(*data)) {
    if (auto decoded = mxk_decodeJPEG(*data, kMaximumDecodedSide, kMaximumDecodedPixels, maximumSide, &message, work))
      image = made(decoded->width, decoded->height, std::move(decoded->pixels));
  } else if (auto decoded =
                 mxk_decodePNG(*data, kMaximumDecodedSide, kMaximumDecodedPixels, maximumSide, &message, work)) {
    image = made(decoded->width, decoded->height, std::move(decoded->pixels));
  }
  if (!image) {
    mxk_lessonaryGeneral().error("Failed to create CGImage with data: %{public}@",
                                 codecError(message.c_str())->verboseDescription());
  }
  return image;
}

PFSize MXKCGImageUtilities::pixelSizeOfCGImage(const PFImageRef& image) {
  if (!image) return {};
  return {static_cast<double>(image->width()), static_cast<double>(image->height())};
}

// The division is not rounded: 101 pixels at scale 2 are 50.5 points.
PFSize MXKCGImageUtilities::pointSizeOfCGImage(const PFImageRef& image, unsigned long scale) {
  PF_ASSERT(scale != 0, "Scale must be a positive integer.");
  PFSize pixels = pixelSizeOfCGImage(image);
  return {pixels.width / static_cast<double>(scale), pixels.height / static_cast<double>(scale)};
}

PFImageRef MXKCGImageUtilities::createCGImageByResizingCGImageToPointWidthPointHeightScale(const PFImageRef& image,
                                                                                         unsigned long width,
                                                                                         unsigned long height,
                                                                                         unsigned long scale) {
  if (!image) return nullptr;
  // Compared in points, so 101 pixels at scale 2 do not match a width of 50 and are resized to 100
  // pixels.
  if (pointSizeOfCGImage(image, scale) == PFSize{double(width), double(height)}) return image;
  return createCGImageByResizingCGImageToPixelWidthPixelHeight(image, width * scale, height * scale);
}

PFColorSpaceRef MXKCGImageUtilities::colorSpaceForCGImage(const PFImageRef& image) {
  if (image && image->colorSpace()) return image->colorSpace();
  return PFColorSpace::sRGB();
}

PFImageRef MXKCGImageUtilities::createCGImageByResizingCGImageToPixelWidthPixelHeight(const PFImageRef& image,
                                                                                    unsigned long width,
                                                                                    unsigned long height) {
  if (!image) return nullptr;
  // Comes before the limits, so an image already at the wanted size is returned as the same object
  // even if it exceeds them.
  if (image->width() == width && image->height() == height) return image;
  // No bitmap for an empty or oversized target, as a drawing context would refuse one.
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide || width * height > kMaxPixels) return nullptr;
  if (image->width() == 0 || image->height() == 0) {
    mxk_lessonaryGeneral().error("Failed to resize CGImage from %{public}@ to %{public}@",
                                 sizeText(double(image->width()), double(image->height())),
                                 sizeText(double(width), double(height)));
    return nullptr;
  }
  // A width of 100 needs 400 bytes and gets 448, the next multiple of 64. The padding stays zero
  // from the buffer's initial fill.
  const std::size_t stride = bytesPerRowForWidth(width);
  std::vector<std::uint8_t> pixels(stride * height, 0);
  // Source pixels per target pixel: above 1 the image shrinks, below 1 it grows.
  const double sx = double(image->width()) / double(width);
  const double sy = double(image->height()) / double(height);
  // Each target pixel averages the source area it covers (at least one pixel
  // wide, so enlarging blends neighbours): premultiplied values average correctly.
  for (std::size_t y = 0; y < height; ++y) {
    // The window is centred on the target pixel's middle. Shrinking 300 rows to 100, row 1 has its
    // centre at 4.5 and covers source rows 3 to 6. The clamps here and on y1 keep pixelAt inside
    // the image.
    const double y0 = std::max(0.0, (y + 0.5) * sy - std::max(sy, 1.0) / 2);
    const double y1 = std::min(double(image->height()), y0 + std::max(sy, 1.0));
    for (std::size_t x = 0; x < width; ++x) {
      // Enlarging 2 columns to 4, column 1 has its centre at 0.75 and a window from 0.25 to 1.25,
      // so it takes 0.75 of source pixel 0 and 0.25 of pixel 1.
      const double x0 = std::max(0.0, (x + 0.5) * sx - std::max(sx, 1.0) / 2);
      const double x1 = std::min(double(image->width()), x0 + std::max(sx, 1.0));
      double sum[4] = {0, 0, 0, 0};
      double total = 0;
      for (auto yy = std::size_t(y0); double(yy) < y1; ++yy) {
        // The part of this source row inside the window, which is less than 1 where the window
        // starts or ends within the row.
        const double wy = std::min(y1, double(yy + 1)) - std::max(y0, double(yy));
        for (auto xx = std::size_t(x0); double(xx) < x1; ++xx) {
          const double w = wy * (std::min(x1, double(xx + 1)) - std::max(x0, double(xx)));
          const std::uint8_t* p = image->pixelAt(xx, yy);
          for (int c = 0; c < 4; ++c) sum[c] += w * p[c];
          total += w;
        }
      }
      std::uint8_t* d = &pixels[y * stride + 4 * x];
      // Dividing by the summed weight, not the nominal area, keeps edges right where the window
      // was cut. All four channels share the same weights, so a colour no greater than its alpha
      // in the source stays so.
      for (int c = 0; c < 4; ++c) d[c] = static_cast<std::uint8_t>(std::lround(total > 0 ? sum[c] / total : 0));
    }
  }
  return std::make_shared<PFImage>(width, height, stride, std::move(pixels), colorSpaceForCGImage(image));
}
