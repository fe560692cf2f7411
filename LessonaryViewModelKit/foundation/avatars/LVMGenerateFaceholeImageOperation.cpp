/*
 * Renders one avatar off screen: main opens an image context, has the face drawn into it, takes
 * the image and closes the context before ending the operation. The drawing picks photo, monogram
 * or silhouette and lays the overlay on last. The two private helpers rely on their caller, which
 * sets the fill colour beforehand and restores the graphics state afterwards, undoing their clips
 * and line settings.
 */
#include "LessonaryViewModelKit/foundation/avatars/LVMGenerateFaceholeImageOperation.h"

#include <algorithm>
#include <cmath>

#include "LessonaryViewModelKit/foundation/colors/LVMColors.h"
#include "MentorixKit/catalog/MXKTemplateImageProvider.h"
#include "MentorixKit/core/graphics/MXKImages.h"
#include "MentorixKit/core/graphics/MXKRectUtilities.h"
#include "MentorixKit/core/primitives/MXKAttributedStringPrimitives.h"
#include "MentorixKit/core/primitives/MXKColor.h"
#include "MentorixKit/core/primitives/MXKFontPrimitives.h"
#include "MentorixKit/core/primitives/MXKGraphicsContextPrimitives.h"
#include "MentorixKit/core/primitives/MXKImage.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/primitives/MXKUIPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFGraphicsContext.h"

namespace {
PFColorRef platformColor(const std::shared_ptr<MXKColor>& color) { return color ? color->CGColor() : nullptr; }
}  // namespace

LVMGenerateFaceholeImageOperation::LVMGenerateFaceholeImageOperation(LVMFaceholePropertiesRef properties)
    : properties_(std::move(properties)) {
  // MXK::P and the shared providers are read here and kept in members, so main needs none of them.
  PF_ASSERT_MAIN_THREAD();
  auto ui = MXK::P()->UI();
  fontPrimitives_ = ui->font();
  graphicsContextPrimitives_ = ui->graphicsContext();
  attributedStringPrimitives_ = ui->attributedString();
  monogramTextColor_ = LVMColors::monogramTextColor();
  silhouette_ = MXKTemplateImageProvider::sharedProvider()->userSilhouette();
  emptyImage_ = MXKImages::emptyImage();
}

void LVMGenerateFaceholeImageOperation::main() {
  const PFSize size = properties_->size();
  // The context is not opaque, so the corners outside the disc stay transparent.
  graphicsContextPrimitives_->beginContextWithSizeOpaqueScale(size, false, 0);
  std::shared_ptr<MXKImage> image;
  // The image has to be taken while the context is still current. The end call below runs even
  // when no context was obtained, which keeps begin and end paired.
  if (auto context = graphicsContextPrimitives_->currentContext()) {
    generateFaceholeImageWithContextFrame(context, {{0, 0}, size});
    image = graphicsContextPrimitives_->imageFromCurrentContext();
  }
  graphicsContextPrimitives_->endContext();
  // Covers both a missing context and a context that yields no image.
  if (!image) image = emptyImage_;
  // The cast gives null unless the image object is also a PFObject, so an image implementation has
  // to derive from both.
  endOperationWithResultObject(std::dynamic_pointer_cast<PFObject>(image));
}

void LVMGenerateFaceholeImageOperation::generateFaceholeImageWithContextFrame(
    const std::shared_ptr<PFGraphicsContext>& context, PFRect frame) {
  if (!context) return;
  // Image and string drawing take no context argument, so the given context must be made the
  // current one first.
  graphicsContextPrimitives_->pushContext(context);
  context->saveGState();
  if (const auto& image = properties_->image()) {
    // Clip before drawing, because an aspect fill overhangs the frame: a 200 by 100 photo in a 50
    // by 50 face is scaled to 100 by 50 and loses its sides to the disc.
    context->clipToEllipseInRect(frame);
    PFRect fill = MXKRectUtilities::aspectFillFrameForViewOfSizeInFrame(image->size(), frame);
    context->setInterpolationQuality(PFInterpolationQuality::High);
    image->drawInRect(fill);
  } else {
    if (properties_->color()) context->setFillColor(platformColor(properties_->color()));
    if (properties_->monogram()) {
      drawMonogram(*context, frame);
    } else {
      drawSilhouette(*context, frame);
    }
  }
  context->restoreGState();
  graphicsContextPrimitives_->popContext();
  // Drawn after the restore above, so the silhouette's tighter ring clip no longer applies and the
  // overlay reaches the edge of the disc. It draws on the context directly and needs no pushed
  // context.
  if (const auto& overlay = properties_->overlayColor()) {
    context->saveGState();
    context->clipToEllipseInRect(frame);
    context->setFillColor(platformColor(overlay));
    context->fillEllipseInRect(frame);
    context->restoreGState();
  }
}

// Needs a monogram to be present and uses the fill colour already set for the disc. A 40 by 60
// face gets a font of 0.43 * 40 = 17.2 points.
void LVMGenerateFaceholeImageOperation::drawMonogram(PFGraphicsContext& context, PFRect frame) {
  const double width = frame.size.width, height = frame.size.height;
  context.fillEllipseInRect(frame);
  PFValue::Dictionary attributes;
  attributedStringPrimitives_->addCenterAlignmentAttributeToAttributes(attributes);
  // 0.43 of the face's side; of its shorter side when it is not square, so
  // the letters stay on a wide or tall face.
  attributedStringPrimitives_->addAttributeForFontToAttributes(
      fontPrimitives_->systemFontOfSize(0.43 * std::min(width, height)), attributes);
  attributedStringPrimitives_->addAttributeForForegroundColorToAttributes(monogramTextColor_, attributes);
  const std::string& monogram = *properties_->monogram();
  // Measured with the attributes used for drawing, so the box fits the text. On a face 40 high,
  // text 21 high starts at floor(19 * 0.5) = 9; rounding down keeps the offset whole.
  const double textHeight =
      attributedStringPrimitives_->boundingRectForStringSizeAttributes(monogram, {width, height}, attributes)
          .size.height;
  // Centred across the frame's width, and vertically by the text's height.
  PFRect box{{frame.origin.x, frame.origin.y + std::floor((height - textHeight) * 0.5)}, {width, textHeight}};
  graphicsContextPrimitives_->drawStringInRectWithAttributes(monogram, box, attributes);
}

void LVMGenerateFaceholeImageOperation::drawSilhouette(PFGraphicsContext& context, PFRect frame) {
  const PFSize size = properties_->size();
  // A thin ring looks heavier on small faces: inset it a whole point there,
  // each axis by its own extent.
  const double dx = size.width > 50 ? 0.5 : 1.0;
  // A side of exactly 50 still gets the whole point. A 60 by 40 face has dx 0.5 and dy 1.0, so its
  // ring measures 59 by 38. Half a point is the least inset that keeps a line of width 1 inside
  // the frame, since a stroke is centred on its path.
  const double dy = size.height > 50 ? 0.5 : 1.0;
  PFRect ring{{frame.origin.x + dx, frame.origin.y + dy}, {frame.size.width - 2 * dx, frame.size.height - 2 * dy}};
  context.setLineWidth(1.0);
  if (properties_->color()) context.setStrokeColor(platformColor(properties_->color()));
  context.strokeEllipseInRect(ring);
  // Clip only after stroking: the clip edge runs along the middle of the line and would cut away
  // its outer half.
  context.clipToEllipseInRect(ring);
  const auto& silhouette = silhouette_;
  // Without a silhouette the face is just the ring.
  if (!silhouette) return;
  const MXKEdgeInsets insets = properties_->silhouetteEdgeInsets();
  PFRect inner{{frame.origin.x + insets.left, frame.origin.y + insets.top},
               {frame.size.width - insets.left - insets.right, frame.size.height - insets.top - insets.bottom}};
  // Fitted rather than filled, so the whole silhouette shows inside the inset frame with its
  // proportions kept.
  PFRect fit = MXKRectUtilities::aspectFitFrameForViewOfSizeInFrame(silhouette->size(), inner);
  context.setInterpolationQuality(PFInterpolationQuality::High);
  silhouette->drawInRect(fit);
}
