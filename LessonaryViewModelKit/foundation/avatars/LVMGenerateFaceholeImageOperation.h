#pragma once
// Draws one avatar picture into an image context of its own, with the
// drawing primitives, the white of the letters and the silhouette captured
// on the main thread when it is made; ends with
// the image (the empty image when no context could be made). Runs on any
// queue; it never ends with an error.

#include <memory>

#include "LessonaryViewModelKit/foundation/avatars/LVMFaceholeProperties.h"
#include "platform/kestrix/KXTOperation.h"

class MXKAttributedStringPrimitives;
class MXKColor;
class MXKImage;
class MXKFontPrimitives;
class MXKGraphicsContextPrimitives;
class PFGraphicsContext;

class LVMGenerateFaceholeImageOperation : public KXTOperation {
 public:
  // Main thread only.
  explicit LVMGenerateFaceholeImageOperation(LVMFaceholePropertiesRef properties);

  const LVMFaceholePropertiesRef& properties() const { return properties_; }
  // The photo clipped to the disc; or the disc in the colour with the
  // monogram in white; or, without a monogram, a ring with the silhouette;
  // then the overlay over the whole disc.
  void generateFaceholeImageWithContextFrame(const std::shared_ptr<PFGraphicsContext>& context, PFRect frame);

 protected:
  void main() override;

 private:
  void drawMonogram(PFGraphicsContext& context, PFRect frame);
  void drawSilhouette(PFGraphicsContext& context, PFRect frame);

  LVMFaceholePropertiesRef properties_;
  std::shared_ptr<MXKFontPrimitives> fontPrimitives_;
  std::shared_ptr<MXKGraphicsContextPrimitives> graphicsContextPrimitives_;
  std::shared_ptr<MXKAttributedStringPrimitives> attributedStringPrimitives_;
  // Also taken on the main thread: the drawing thread never reads MXK::P.
  std::shared_ptr<MXKColor> monogramTextColor_;
  std::shared_ptr<MXKImage> silhouette_;
  std::shared_ptr<MXKImage> emptyImage_;
};
