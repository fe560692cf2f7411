#pragma once
// JPEG pictures (student pictures taken on a device) decoded with
// libjpeg-turbo, bounded before a pixel is decoded: the size comes from the
// header, and a picture larger than wanted is decoded at a half, a quarter
// or an eighth of its size, which the decoder does for little more than
// the cost of the smaller picture, then reduced a row at a time. The work
// is bounded too: a progressive picture may have at most
// kMaximumJPEGScans scans, and its scans together may read no more than
// kMaximumJPEGCoefficientPasses times the picture's own coefficients, so
// a large picture repeating its scans is refused after a few passes. A
// progressive or multi-scan picture, whose coefficients the decoder keeps
// whole at any scale, is refused past the working memory of the size shown
// (mxk_decodeWorkingBytesForSide).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "MentorixKit/core/graphics/MXKImageDecodeWork.h"
#include "platform/foundation/PFData.h"

struct MXKJPEGPixels {
  std::size_t width = 0;
  std::size_t height = 0;
  std::vector<std::uint8_t> pixels;  // B, G, R, A (opaque), 4 * width bytes a row
};

// A picture made by any common encoder has at most a dozen or two (a
// progressive one from libjpeg has 10, a baseline one 1 per component set).
inline constexpr int kMaximumJPEGScans = 32;
// A progressive picture from an encoder reads each coefficient two or three
// times (once, and once for each bit it is refined by).
inline constexpr std::size_t kMaximumJPEGCoefficientPasses = 8;

// The picture's size as its header gives it, or nothing for no JPEG.
std::optional<std::pair<std::size_t, std::size_t>> mxk_JPEGPixelSize(const PFData& data);
// The picture within `maximumSide` pixels a side and `maximumPixels` in
// all, and reduced to fit `fitSide` pixels a side when that is smaller
// than its size (0: not reduced).
std::optional<MXKJPEGPixels> mxk_decodeJPEG(const PFData& data, std::size_t maximumSide, std::size_t maximumPixels,
                                            std::size_t fitSide, std::string* message, MXKImageDecodeWork* work);
