#pragma once
// One frame of a member's screen, with the largest size its fetch asked for.

#include <cstdint>
#include <memory>

#include "MentorixKit/core/primitives/MXKImage.h"
#include "platform/foundation/PFObject.h"

class MXKScreenshotStream;

class MXKAnnotatedScreenshot : public PFObject {
 public:
  MXKAnnotatedScreenshot(std::shared_ptr<MXKImage> image, std::uint64_t requestedMaximumWidth,
                         std::uint64_t requestedMaximumHeight)
      : image_(std::move(image)), width_(requestedMaximumWidth), height_(requestedMaximumHeight) {}

  const std::shared_ptr<MXKImage>& image() const { return image_; }
  std::uint64_t requestedMaximumWidth() const { return width_; }
  std::uint64_t requestedMaximumHeight() const { return height_; }
  // Whether the frame was fetched at least as large as the stream wants.
  bool isSuitableForStream(const MXKScreenshotStream& stream) const;

 private:
  std::shared_ptr<MXKImage> image_;
  std::uint64_t width_;
  std::uint64_t height_;
};
