#include "MentorixKit/core/drawing/MXKRasterUIPrimitives.h"

#include "MentorixKit/core/drawing/MXKRasterAttributedStringPrimitives.h"
#include "MentorixKit/core/drawing/MXKRasterColorPrimitives.h"
#include "MentorixKit/core/drawing/MXKRasterFont.h"
#include "MentorixKit/core/drawing/MXKRasterGraphicsContextPrimitives.h"
#include "MentorixKit/core/drawing/MXKRasterImagePrimitives.h"

// Made at once: the families are then safe to read from the drawing threads.
MXKRasterUIPrimitives::MXKRasterUIPrimitives()
    : color_(std::make_shared<MXKRasterColorPrimitives>()),
      font_(std::make_shared<MXKRasterFontPrimitives>()),
      image_(std::make_shared<MXKRasterImagePrimitives>()),
      attributedString_(std::make_shared<MXKRasterAttributedStringPrimitives>()),
      graphicsContext_(std::make_shared<MXKRasterGraphicsContextPrimitives>()) {}
