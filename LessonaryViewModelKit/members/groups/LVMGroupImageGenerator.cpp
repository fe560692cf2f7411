/*
 * Works out where overlapping round faces and an optional badge go, then paints them into one
 * bitmap. The drawing code takes every position from the layout function, so the geometry can be
 * computed without a graphics context. The share-target entry hands a single picture through
 * untouched; otherwise it composes without a badge and has the result put on a square canvas.
 * Nothing is kept between calls.
 */
#include "LessonaryViewModelKit/members/groups/LVMGroupImageGenerator.h"

#include <cmath>

#include "MentorixKit/apps_sharing/MXKGroupImageDescriptorShareTargets.h"
#include "MentorixKit/core/graphics/MXKImages.h"
#include "MentorixKit/core/primitives/MXKApplicationPrimitives.h"
#include "MentorixKit/core/primitives/MXKGraphicsContextPrimitives.h"
#include "MentorixKit/core/primitives/MXKImage.h"
#include "MentorixKit/core/primitives/MXKPlatformPrimitives.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/primitives/MXKUIPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFGraphicsContext.h"

namespace {
// The graphics context's destination-out blend mode: what is filled is erased.
constexpr long kLVMBlendModeDestinationOut = 23;
}  // namespace

LVMGroupImageGenerator::Layout LVMGroupImageGenerator::layoutForFaceCount(std::size_t count, PFSize faceSize,
                                                                          bool hasBadge, bool rightToLeft) {
  // The canvas width uses count - 1, which is unsigned and would wrap to a huge number for 0.
  PF_ASSERT(count > 0, "A group picture needs at least one face");
  Layout layout;
  const double w = faceSize.width, h = faceSize.height;
  // Rounding up before doubling makes the ring an even whole number. Three faces 64 wide give ring
  // 4, margin 8, step 21 + 4 = 25, canvas 16 + 64 + 50 = 130 and faces at x 8, 33 and 58.
  layout.ring = 2 * std::ceil(0.02 * w);
  layout.margin = 2 * layout.ring;
  layout.step = std::ceil(0.32 * w) + layout.ring;
  layout.canvas = {2 * layout.margin + w + layout.step * static_cast<double>(count - 1), h};
  for (std::size_t i = 0; i < count; ++i)
    layout.faces.push_back({{layout.margin + layout.step * static_cast<double>(i), 0}, faceSize});
  if (hasBadge) {
    // The badge touches the canvas edge, not the face. On that 130 by 64 canvas its side is 26 and
    // its origin (104, 38), or (0, 38) from right to left; the faces themselves are not mirrored.
    const double side = std::ceil(0.4 * w);
    layout.badge = PFRect{{rightToLeft ? 0 : layout.canvas.width - side, h - side}, {side, side}};
  }
  return layout;
}

LVMGroupImageGenerator::ImageRef LVMGroupImageGenerator::groupImageForStudentImages(const std::vector<ImageRef>& images,
                                                                                    PFSize faceSize,
                                                                                    const ImageRef& badge) {
  if (images.empty()) return MXKImages::emptyImage();
  auto ui = MXK::P()->UI();
  const Layout layout =
      layoutForFaceCount(images.size(), faceSize, badge != nullptr, ui->application()->isRightToLeft());
  auto graphics = ui->graphicsContext();
  graphics->beginContextWithSizeOpaqueScale(layout.canvas, false, 0);
  ImageRef result;
  if (auto context = graphics->currentContext()) {
    // The last face first, so the first ends on top of the others.
    for (std::size_t i = images.size(); i-- > 0;) {
      const PFRect face = layout.faces[i];
      const PFRect cut{{face.origin.x - layout.ring, face.origin.y - layout.ring},
                       {face.size.width + 2 * layout.ring, face.size.height + 2 * layout.ring}};
      // Erases a ring's width of the face already drawn behind this one. It has to come before the
      // clip, which would confine the erasing to the face itself.
      graphics->fillOvalInRectBlendModeAlpha(cut, kLVMBlendModeDestinationOut, 1.0);
      context->saveGState();
      graphics->addClipForOvalInRect(face);
      // A missing picture leaves its erased oval transparent, and the other faces keep their
      // places.
      if (images[i]) images[i]->drawInRect(face);
      context->restoreGState();
    }
    if (badge && layout.badge) badge->drawInRect(*layout.badge);
    result = graphics->imageFromCurrentContext();
  }
  // Outside the check above, so that the begin call is matched even when there was no current
  // context.
  graphics->endContext();
  return result ? result : MXKImages::emptyImage();
}

LVMGroupImageGenerator::ImageRef LVMGroupImageGenerator::groupImageForShareTargetWithStudentImages(
    const std::vector<ImageRef>& images) {
  if (images.size() == 1) return images.front();
  auto composed = groupImageForStudentImages(images, MXKShareTargetImageSize, nullptr);
  if (!composed) return composed;
  return composed->imageByEnlargingCanvasToSize(images.size() == 2 ? twoImagesSize() : threeImagesSize());
}

PFSize LVMGroupImageGenerator::twoImagesSize() {
  return MXK::P()->platform()->isVarnix() ? PFSize{135, 135} : PFSize{125, 125};
}

PFSize LVMGroupImageGenerator::threeImagesSize() {
  return MXK::P()->platform()->isVarnix() ? PFSize{165, 165} : PFSize{160, 160};
}
