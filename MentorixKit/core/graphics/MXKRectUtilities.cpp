/*
 * Places a size in a rectangle, scaled to lie within it, scaled to cover it, or centred in a
 * container measured from zero, and prints a size as text. Each placement applies one scale to
 * both sides, which keeps the proportions, and halves the space left over to centre the result.
 */
#include "MentorixKit/core/graphics/MXKRectUtilities.h"

#include <cmath>
#include <cstdio>

namespace {
double single(double value) { return static_cast<double>(static_cast<float>(value)); }
PFRect PFRectMake(double x, double y, double width, double height) { return {{x, y}, {width, height}}; }
}  // namespace

PFRect MXKRectUtilities::aspectFitFrameForViewOfSizeInFrame(PFSize size, PFRect frame) {
  // The ratios are view over frame, so the larger one belongs to the side that must shrink most.
  // For 400 by 200 in a frame of 100 by 100 they are 4 and 2, which gives 100 by 50, moved down by
  // 25.
  const double sx = single(size.width / frame.size.width);
  const double sy = single(size.height / frame.size.height);
  const double scale = std::fmax(sx, sy);  // a NaN loses to a number
  const double width = single(size.width / scale);
  const double height = single(size.height / scale);
  const double dx = single((frame.size.width - width) * 0.5);
  const double dy = single((frame.size.height - height) * 0.5);
  return PFRectMake(frame.origin.x + dx, frame.origin.y + dy, width, height);
}

PFRect MXKRectUtilities::aspectFillFrameForViewOfSizeInFrame(PFSize size, PFRect frame) {
  // Here the ratios are frame over view, so the larger one covers the frame: the same sizes give
  // 0.25 and 0.5, hence 200 by 100, starting 50 to the left of the frame.
  const double scale = std::fmax(frame.size.width / size.width, frame.size.height / size.height);
  const double width = size.width * scale, height = size.height * scale;
  return PFRectMake(frame.origin.x + (frame.size.width - width) / 2, frame.origin.y + (frame.size.height - height) / 2,
                    width, height);
}

PFRect MXKRectUtilities::rectWithSizeInCenterOfContainingRect(PFSize size, PFRect container) {
  // The longer side takes the container's full length and the other follows from the proportions;
  // a square size takes the second path.
  if (size.width > size.height) {
    const double height = container.size.width * (size.height / size.width);
    return PFRectMake(0, (container.size.height - height) / 2, container.size.width, height);
  }
  const double width = container.size.height * (size.width / size.height);
  return PFRectMake((container.size.width - width) / 2, 0, width, container.size.height);
}

std::string MXKStringFromCGSize(PFSize size) {
  char buffer[96];
  // 17 significant digits are enough to read the same double back. Each number needs at most 24
  // characters, so the buffer has room to spare.
  std::snprintf(buffer, sizeof buffer, "{%.*g, %.*g}", 17, size.width, 17, size.height);
  return buffer;
}
