#pragma once
// Told of each frame of a screenshot stream: the image, or nothing when the
// screen cannot be shown; stale frames come from the cache.

#include <memory>

#include "MentorixKit/core/primitives/MXKImage.h"

class MXKScreenshotStream;

class MXKScreenshotStreamDelegate {
 public:
  virtual ~MXKScreenshotStreamDelegate() = default;
  virtual void screenshotStreamDidGenerateScreenshotIsStale(MXKScreenshotStream& stream,
                                                            const std::shared_ptr<MXKImage>& image, bool isStale) = 0;
};
