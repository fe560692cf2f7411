/*
 * Abstract image interface: sizing and rendering-mode calls are const and answer an image through
 * a shared pointer, leaving the receiver's interface state to its one setter. Encoding to JPEG or
 * PNG answers optional data, so callers must handle an image that yields none.
 */
#pragma once
// An image as the library sees it, whatever draws it.

#include <memory>
#include <optional>
#include <string>
#include "platform/foundation/PFData.h"
#include "platform/foundation/PFGeometry.h"
#include "platform/foundation/PFImage.h"

class MXKImage {
 public:
  using ImageRef = std::shared_ptr<MXKImage>;
  virtual ~MXKImage() = default;
  virtual ImageRef imageByResizingToSize(PFSize size) const = 0;
  virtual ImageRef imageByEnlargingCanvasToSize(PFSize size) const = 0;
  virtual ImageRef imageByAspectFittingToBox(PFSize size) const = 0;
  virtual ImageRef imageWithRenderingModeTemplate() const = 0;
  virtual ImageRef imageWithRenderingModeOriginal() const = 0;
  virtual std::optional<PFData> JPEGRepresentationWithCompressionFactor(double factor) const = 0;
  virtual bool isLargerThanSize(PFSize size) const = 0;
  virtual void drawInRect(PFRect rect) const = 0;
  // Not const, unlike the other calls that answer an image, so it needs a mutable reference.
  virtual ImageRef localizedImage() = 0;
  virtual std::optional<PFData> PNGRepresentation() const = 0;
  virtual PFSize size() const = 0;
  virtual PFImageRef CGImage() const = 0;
  virtual bool isTemplateImage() const = 0;
  virtual std::optional<std::string> accessibilityDescription() const = 0;
  virtual void setAccessibilityDescription(std::optional<std::string> description) = 0;
};
