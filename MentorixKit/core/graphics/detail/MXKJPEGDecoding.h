#pragma once
// JPEG pictures (student pictures taken on a device) decoded with
// libjpeg-turbo, bounded before a pixel is decoded: the size comes from the
// header, and a picture larger than the bound is decoded at a half, a
// quarter or an eighth of its size, which the decoder does for little more
// than the cost of the smaller picture.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/PFData.h"

struct MXKJPEGPixels {
  std::size_t width = 0;
  std::size_t height = 0;
  std::vector<std::uint8_t> pixels;  // B, G, R, A (opaque), 4 * width bytes a row
};

// The picture's size as its header gives it, or nothing for no JPEG.
std::optional<std::pair<std::size_t, std::size_t>> mxk_JPEGPixelSize(const PFData& data);
// The largest size among 1/1, 1/2, 1/4 and 1/8 of the picture's that has at
// most `maximumSide` pixels a side and `maximumPixels` in all.
std::optional<MXKJPEGPixels> mxk_decodeJPEG(const PFData& data, std::size_t maximumSide, std::size_t maximumPixels,
                                            std::string* message);
