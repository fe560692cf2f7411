#pragma once
// A raster image: 8-bit components, premultiplied alpha stored first in a
// 32-bit little-endian pixel (bytes B, G, R, A in memory), rows padded to
// bytesPerRow. Images are immutable and compared by identity; a function that
// "creates" one hands the caller its own reference.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct PFColorSpace {
  std::optional<std::string> name;  // nothing for an unnamed space
  static std::shared_ptr<const PFColorSpace> sRGB() {
    return std::make_shared<const PFColorSpace>(PFColorSpace{std::string("kPFColorSpaceSRGB")});
  }
};
using PFColorSpaceRef = std::shared_ptr<const PFColorSpace>;

class PFImage {
 public:
  // `pixels` must hold bytesPerRow * height bytes; bytesPerRow >= 4 * width.
  PFImage(std::size_t width, std::size_t height, std::size_t bytesPerRow, std::vector<std::uint8_t> pixels,
          PFColorSpaceRef colorSpace)
      : width_(width), height_(height), bytesPerRow_(bytesPerRow), pixels_(std::move(pixels)),
        colorSpace_(std::move(colorSpace)) {}

  std::size_t width() const { return width_; }
  std::size_t height() const { return height_; }
  std::size_t bytesPerRow() const { return bytesPerRow_; }
  const std::vector<std::uint8_t>& pixels() const { return pixels_; }
  const PFColorSpaceRef& colorSpace() const { return colorSpace_; }
  // The pixel at (x, y) as B, G, R, A (premultiplied).
  const std::uint8_t* pixelAt(std::size_t x, std::size_t y) const { return pixels_.data() + y * bytesPerRow_ + 4 * x; }

 private:
  std::size_t width_;
  std::size_t height_;
  std::size_t bytesPerRow_;
  std::vector<std::uint8_t> pixels_;
  PFColorSpaceRef colorSpace_;
};

using PFImageRef = std::shared_ptr<PFImage>;
