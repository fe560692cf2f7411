#pragma once
// PNG pictures (previews, icons, screenshots, student pictures) decoded
// with libpng, bounded in pixels and in work: the size comes from the
// header, the image data is inflated only as far as the last row needs,
// and a file with more than a few bytes of image data past that is
// refused unread, so a small picture whose data goes on inflating costs no
// more than its rows. A picture larger than shown is reduced a row at a
// time as it is read (an interlaced one, whose rows come in passes, is
// read whole first, within the bound of working memory of the size shown,
// mxk_decodeWorkingBytesForSide).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "MentorixKit/core/graphics/MXKImageDecodeWork.h"
#include "platform/foundation/PFData.h"

struct MXKPNGPixels {
  std::size_t width = 0;
  std::size_t height = 0;
  std::vector<std::uint8_t> pixels;  // B, G, R, A premultiplied, 4 * width bytes a row
};

// Image data past the last row that is still read (an encoder may end the
// stream in a chunk of its own).
inline constexpr std::size_t kMaximumPNGDataPastImage = 1024;

// The picture's size as its header gives it, or nothing for no PNG.
std::optional<std::pair<std::size_t, std::size_t>> mxk_PNGPixelSize(const PFData& data);
// The picture when it is within `maximumSide` pixels a side and
// `maximumPixels` in all, reduced to fit `fitSide` pixels a side when that
// is smaller than its size (0: not reduced).
std::optional<MXKPNGPixels> mxk_decodePNG(const PFData& data, std::size_t maximumSide, std::size_t maximumPixels,
                                          std::size_t fitSide, std::string* message, MXKImageDecodeWork* work);
