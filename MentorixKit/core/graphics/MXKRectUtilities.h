#pragma once
// Rectangle arithmetic of grids and thumbnails, and the text form of a size.

#include <string>

#include "platform/foundation/PFGeometry.h"

class MXKRectUtilities {
 public:
  // The view scaled to fit the frame and centred in it (partly computed in
  // single precision, as the drawing code expects).
  static PFRect aspectFitFrameForViewOfSizeInFrame(PFSize size, PFRect frame);
  // The view scaled to fill the frame and centred on it.
  static PFRect aspectFillFrameForViewOfSizeInFrame(PFSize size, PFRect frame);
  static bool isTopOfRectOnOrBelowTopOfRect(PFRect a, PFRect b) { return a.origin.y >= b.origin.y; }
  static PFRect rectByTranslatingOriginOfRectByVector(PFRect rect, PFPoint vector) {
    return {{rect.origin.x + vector.x, rect.origin.y + vector.y}, rect.size};
  }
  static PFRect rectByTruncatingHeightOfRectToHeight(PFRect rect, double height) {
    if (height < rect.size.height) rect.size.height = height;
    return rect;
  }
  // In the container's own coordinates (its origin is not used).
  static PFRect rectWithSizeInCenterOfContainingRect(PFSize size, PFRect container);
};

// "{1, 2.5}": 17 significant digits each.
std::string MXKStringFromCGSize(PFSize size);
