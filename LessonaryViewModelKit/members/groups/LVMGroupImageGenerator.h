#pragma once
// Draws a group picture from one to three student pictures: overlapping
// round faces, the first on top, each cut out of the one behind it by a thin
// transparent ring, with an optional badge in the lower trailing corner.
// Share targets get the same picture of 90-point faces on a square canvas.
// No state: any thread (the share-target fault manager composes off the
// main thread).

#include <memory>
#include <optional>
#include <vector>

#include "platform/foundation/PFGeometry.h"

class MXKImage;

class LVMGroupImageGenerator {
 public:
  using ImageRef = std::shared_ptr<MXKImage>;

  // Where everything goes for `count` faces of `faceSize`.
  struct Layout {
    double ring = 0;    // width of the cut between two faces
    double margin = 0;  // left and right of the faces
    double step = 0;    // from one face's left edge to the next
    PFSize canvas;
    std::vector<PFRect> faces;  // in image order
    std::optional<PFRect> badge;
  };
  static Layout layoutForFaceCount(std::size_t count, PFSize faceSize, bool hasBadge, bool rightToLeft);

  // The empty image when no context could be made; callers pass at least one face.
  static ImageRef groupImageForStudentImages(const std::vector<ImageRef>& images, PFSize faceSize,
                                             const ImageRef& badge);
  // One picture as it is; more on a square of twoImagesSize or threeImagesSize.
  static ImageRef groupImageForShareTargetWithStudentImages(const std::vector<ImageRef>& images);
  static PFSize twoImagesSize();
  static PFSize threeImagesSize();
};
