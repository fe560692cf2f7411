#pragma once
// A raster drawing surface: fills, strokes and clips of ellipses and
// rectangles, images and text drawn into rectangles, and a stack of saved
// drawing states. Coordinates are points with the origin at the top left;
// the context's scale turns them into pixels. One thread at a time.

#include <memory>
#include <string>

#include "platform/foundation/PFColor.h"
#include "platform/foundation/PFGeometry.h"
#include "platform/foundation/PFImage.h"

enum class PFInterpolationQuality { Default, None, Low, Medium, High };
enum class PFTextAlignment { Natural, Left, Center, Right };

// How a run of text is drawn: a sans-serif system face of the size, its
// colour (nothing draws with the current fill colour) and alignment.
struct PFTextStyle {
  double fontSize = 12;
  bool bold = false;
  PFColorRef color;
  PFTextAlignment alignment = PFTextAlignment::Natural;
};

class PFGraphicsContext {
 public:
  virtual ~PFGraphicsContext() = default;
  virtual PFSize size() const = 0;
  virtual double scale() const = 0;

  virtual void saveGState() = 0;
  virtual void restoreGState() = 0;
  virtual void setFillColor(const PFColorRef& color) = 0;
  virtual void setStrokeColor(const PFColorRef& color) = 0;
  virtual void setLineWidth(double width) = 0;
  virtual void setInterpolationQuality(PFInterpolationQuality quality) = 0;

  virtual void fillRect(PFRect rect) = 0;
  virtual void fillEllipseInRect(PFRect rect) = 0;
  virtual void strokeEllipseInRect(PFRect rect) = 0;
  // Clips stay until the saved state before them is restored.
  virtual void clipToEllipseInRect(PFRect rect) = 0;
  // A rectangle whose corners follow a continuous-curvature curve that
  // starts about 1.53 radii from each corner.
  virtual void clipToContinuousCornerRect(PFRect rect, double cornerRadius) = 0;

  virtual void drawImageInRect(const PFImageRef& image, PFRect rect) = 0;
  // Lines wrap at the rectangle's width; what falls outside it is cut.
  virtual void drawTextInRect(const std::string& text, PFRect rect, const PFTextStyle& style) = 0;

  // The pixels drawn so far (premultiplied, B G R A), in the context's colour space.
  virtual PFImageRef makeImage() const = 0;
};
