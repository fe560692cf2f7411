/*
 * Abstract image handle. The resizing, fitting and rendering-mode calls return an image handle, so
 * they can be chained, while the JPEG and PNG calls return encoded bytes. The accessibility
 * description is the only property with a setter.
 */
#pragma once
// An image handed out by the image primitives.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/PFData.h"
#include "platform/foundation/PFGeometry.h"

class PFImage;

class MXKImage {
 public:
  virtual ~MXKImage() = default;
  virtual std::shared_ptr<MXKImage> imageByResizingToSize(PFSize size) = 0;
  virtual std::shared_ptr<MXKImage> imageByEnlargingCanvasToSize(PFSize size) = 0;
  virtual std::shared_ptr<MXKImage> imageByAspectFittingToBox(PFSize box) = 0;
  virtual std::shared_ptr<MXKImage> imageWithRenderingModeTemplate() = 0;
  virtual std::shared_ptr<MXKImage> imageWithRenderingModeOriginal() = 0;
  virtual PFData JPEGRepresentationWithCompressionFactor(double factor) = 0;
  virtual bool isLargerThanSize(PFSize size) = 0;
  virtual void drawInRect(PFRect rect) = 0;
  virtual std::shared_ptr<MXKImage> localizedImage() = 0;
  virtual PFData PNGRepresentation() = 0;
  virtual PFSize size() = 0;
  virtual std::shared_ptr<PFImage> CGImage() = 0;
  virtual bool isTemplateImage() = 0;
  // An empty optional means there is no description, which is distinct from an empty string;
  // passing one to the setter expresses the same.
  virtual std::optional<std::string> accessibilityDescription() = 0;
  virtual void setAccessibilityDescription(std::optional<std::string> description) = 0;
};
