#pragma once
// Draws one avatar picture into an image context of its own, with the
// drawing primitives captured on the main thread when it is made; ends with
// the image (the empty image when no context could be made). Runs on any
// queue; it never ends with an error.

#include <memory>

#include "LessonaryViewModelKit/foundation/avatars/LVMFaceholeProperties.h"
#include "platform/kestrix/KXTOperation.h"

class MXKAttributedStringPrimitives;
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
};
