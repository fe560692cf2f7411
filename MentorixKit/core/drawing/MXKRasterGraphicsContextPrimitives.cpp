/*
 * Keeps a stack of drawing contexts for each thread and sends drawing calls to the one on top.
 * Image contexts begun here and contexts pushed by a caller share the stack, and a flag tells them
 * apart so that each kind is removed by its own call. An image has to be taken before endContext,
 * while its context is still on top.
 */
#include "MentorixKit/core/drawing/MXKRasterGraphicsContextPrimitives.h"

#include <vector>

#include "MentorixKit/core/drawing/MXKRasterAttributedStringPrimitives.h"
#include "MentorixKit/core/drawing/MXKRasterCanvas.h"
#include "MentorixKit/core/drawing/MXKRasterImage.h"

namespace {

struct Entry {
  std::shared_ptr<PFGraphicsContext> context;
  bool imageContext;  // begun here, rather than pushed
};

std::vector<Entry>& stack() {
  thread_local std::vector<Entry> contexts;
  return contexts;
}

}  // namespace

std::shared_ptr<PFGraphicsContext> MXKRasterCurrentContext() {
  auto& s = stack();
  return s.empty() ? nullptr : s.back().context;
}

// A scale that is not above 0, NaN included, becomes 1.
void MXKRasterGraphicsContextPrimitives::beginContextWithSizeOpaqueScale(PFSize size, bool opaque, double scale) {
  if (auto context = MXKMakeRasterGraphicsContext(size, scale > 0 ? scale : 1.0, opaque)) {
    stack().push_back({std::move(context), true});
  }
}

// Pushed contexts above the image context stay: with image context A below pushed B, A goes and B
// remains current.
void MXKRasterGraphicsContextPrimitives::endContext() {
  auto& s = stack();
  for (auto it = s.rbegin(); it != s.rend(); ++it) {
    if (it->imageContext) {
      // The base of a reverse iterator lies one element further on, so one more step gives the
      // forward iterator to this very entry.
      s.erase(std::next(it).base());
      return;
    }
  }
}

void MXKRasterGraphicsContextPrimitives::fillOvalInRect(PFRect rect) {
  if (auto c = MXKRasterCurrentContext()) c->fillEllipseInRect(rect);
}

// Drawn in the normal blend mode at the fill colour's own alpha: no drawing
// of this library asks for another.
void MXKRasterGraphicsContextPrimitives::fillOvalInRectBlendModeAlpha(PFRect rect, long, double) {
  fillOvalInRect(rect);
}

void MXKRasterGraphicsContextPrimitives::addClipForOvalInRect(PFRect rect) {
  if (auto c = MXKRasterCurrentContext()) c->clipToEllipseInRect(rect);
}

void MXKRasterGraphicsContextPrimitives::drawStringInRectWithAttributes(const std::string& string, PFRect rect,
                                                                        const PFValue::Dictionary& attributes) {
  if (auto c = MXKRasterCurrentContext()) c->drawTextInRect(string, rect, MXKRasterTextStyleFromAttributes(attributes));
}

void MXKRasterGraphicsContextPrimitives::pushContext(const std::shared_ptr<PFGraphicsContext>& context) {
  if (context) stack().push_back({context, false});
}

void MXKRasterGraphicsContextPrimitives::popContext() {
  auto& s = stack();
  if (!s.empty() && !s.back().imageContext) s.pop_back();
}

// Passing on the context's scale keeps the size in points: 128 pixels at scale 2 make an image 64
// points wide.
std::shared_ptr<MXKImage> MXKRasterGraphicsContextPrimitives::imageFromCurrentContext() {
  auto c = MXKRasterCurrentContext();
  if (!c) return nullptr;
  return std::make_shared<MXKRasterImage>(c->makeImage(), c->scale());
}
