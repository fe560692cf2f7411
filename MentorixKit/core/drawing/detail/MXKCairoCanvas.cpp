// The raster primitives' drawing surfaces on cairo, text laid out with
// pango: the library libMentorixKitCairo.so, which MentorixKit loads on the
// first drawing.
#include "MentorixKit/core/drawing/MXKCairoCanvasLibrary.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Limit for each side in pixels, checked after scaling: 8192 points at scale 2 just fits.
constexpr double kMaximumPixels = 16384;
// Where a continuous corner leaves the straight edge, in radii, and how far
// its control points reach towards the corner.
constexpr double kCornerExtent = 1.528665;
constexpr double kCornerControl = 0.9;

// The number of components decides their meaning: one is grey, two grey and alpha, three RGB, four
// or more RGB and alpha. No colour, or one without components, gives opaque black.
void setSourceColor(cairo_t* cr, const PFColorRef& color) {
  if (!color) {
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    return;
  }
  const auto& c = color->components();
  switch (c.size()) {
    case 1: cairo_set_source_rgb(cr, c[0], c[0], c[0]); break;
    case 2: cairo_set_source_rgba(cr, c[0], c[0], c[0], c[1]); break;
    case 3: cairo_set_source_rgb(cr, c[0], c[1], c[2]); break;
    case 0: cairo_set_source_rgba(cr, 0, 0, 0, 1); break;
    default: cairo_set_source_rgba(cr, c[0], c[1], c[2], c[3]); break;
  }
}

// Leaves the ellipse as the current path for the caller to fill, stroke or clip with. An empty
// rectangle leaves an empty path, since scaling by 0 would put the cairo context into an error
// state; filling it draws nothing, and clipping to it hides all later drawing.
void ellipsePath(cairo_t* cr, PFRect r) {
  cairo_new_path(cr);
  if (r.size.width <= 0 || r.size.height <= 0) return;
  cairo_save(cr);
  cairo_translate(cr, r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2);
  cairo_scale(cr, r.size.width / 2, r.size.height / 2);
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  // Restoring brings back the matrix but keeps the path, so a stroke made afterwards has an even
  // width instead of one stretched with the ellipse.
  cairo_restore(cr);
}

// Default gets the same filter as Medium.
cairo_filter_t filterFor(PFInterpolationQuality quality) {
  switch (quality) {
    case PFInterpolationQuality::None: return CAIRO_FILTER_NEAREST;
    case PFInterpolationQuality::Low: return CAIRO_FILTER_FAST;
    case PFInterpolationQuality::Medium: return CAIRO_FILTER_GOOD;
    case PFInterpolationQuality::High: return CAIRO_FILTER_BEST;
    case PFInterpolationQuality::Default: break;
  }
  return CAIRO_FILTER_GOOD;
}

// The caller owns the returned layout and must release it with g_object_unref.
PangoLayout* makeLayout(cairo_t* cr, const std::string& text, double width, const PFTextStyle& style) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans");
  // An absolute size is in the context's own units, not scaled by a screen resolution, so size 13
  // is 13 points here. Pango counts in 1/PANGO_SCALE units, and a negative size is raised to 0.
  pango_font_description_set_absolute_size(font, std::max(style.fontSize, 0.0) * PANGO_SCALE);
  pango_font_description_set_weight(font, style.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  // Without a positive, finite width the text breaks only at its own line ends. With one, lines
  // break between words, or inside a word too long for a line.
  if (width > 0 && std::isfinite(width)) {
    pango_layout_set_width(layout, int(width * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  }
  PangoAlignment alignment = PANGO_ALIGN_LEFT;
  if (style.alignment == PFTextAlignment::Center) alignment = PANGO_ALIGN_CENTER;
  if (style.alignment == PFTextAlignment::Right) alignment = PANGO_ALIGN_RIGHT;
  pango_layout_set_alignment(layout, alignment);
  // Invalid UTF-8 would be refused by pango with a warning: draw nothing.
  if (g_utf8_validate(text.data(), gssize(text.size()), nullptr)) {
    pango_layout_set_text(layout, text.data(), int(text.size()));
  }
  return layout;
}

// Draws in points on a cairo image surface. Cairo keeps the matrix, clip and line width, while
// states_ keeps the two colours and the image quality, because cairo has just one source for fills
// and strokes alike. The two stacks must grow and shrink together.
class RasterContext final : public PFGraphicsContext {
 public:
  // Takes over the caller's reference to the surface. The base state pushed here is never popped,
  // so states_.back() is valid in every method.
  RasterContext(cairo_surface_t* surface, PFSize size, double scale)
      : surface_(surface), cr_(cairo_create(surface)), size_(size), scale_(scale) {
    cairo_scale(cr_, scale, scale);
    states_.push_back({});
  }
  ~RasterContext() override {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }
  RasterContext(const RasterContext&) = delete;
  RasterContext& operator=(const RasterContext&) = delete;

  PFSize size() const override { return size_; }
  double scale() const override { return scale_; }

  void saveGState() override {
    cairo_save(cr_);
    states_.push_back(states_.back());
  }
  void restoreGState() override {
    if (states_.size() < 2) return;  // unbalanced restores leave the base state
    cairo_restore(cr_);
    states_.pop_back();
  }
  void setFillColor(const PFColorRef& color) override { states_.back().fill = color; }
  void setStrokeColor(const PFColorRef& color) override { states_.back().stroke = color; }
  void setLineWidth(double width) override { cairo_set_line_width(cr_, width); }
  void setInterpolationQuality(PFInterpolationQuality quality) override { states_.back().quality = quality; }

  void fillRect(PFRect r) override {
    cairo_new_path(cr_);
    cairo_rectangle(cr_, r.origin.x, r.origin.y, r.size.width, r.size.height);
    setSourceColor(cr_, states_.back().fill);
    cairo_fill(cr_);
  }
  void fillEllipseInRect(PFRect r) override {
    ellipsePath(cr_, r);
    setSourceColor(cr_, states_.back().fill);
    cairo_fill(cr_);
  }
  void strokeEllipseInRect(PFRect r) override {
    ellipsePath(cr_, r);
    setSourceColor(cr_, states_.back().stroke);
    cairo_stroke(cr_);
  }
  void clipToEllipseInRect(PFRect r) override {
    ellipsePath(cr_, r);
    cairo_clip(cr_);
  }
  // Each corner is one curve from e before the corner to e after it, with control points k from
  // the corner. Radius 10 in a 100 by 100 rectangle gives e = 15.29 and k = 6.29. In a 20 by 20
  // one e is held to 10, half the side, so that neighbouring corners meet without crossing.
  void clipToContinuousCornerRect(PFRect r, double radius) override {
    const double x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
    const double e = std::min({radius * kCornerExtent, w / 2, h / 2});
    const double k = e * (1 - kCornerControl / kCornerExtent);
    cairo_new_path(cr_);
    cairo_move_to(cr_, x + e, y);
    cairo_line_to(cr_, x + w - e, y);
    cairo_curve_to(cr_, x + w - k, y, x + w, y + k, x + w, y + e);
    cairo_line_to(cr_, x + w, y + h - e);
    cairo_curve_to(cr_, x + w, y + h - k, x + w - k, y + h, x + w - e, y + h);
    cairo_line_to(cr_, x + e, y + h);
    cairo_curve_to(cr_, x + k, y + h, x, y + h - k, x, y + h - e);
    cairo_line_to(cr_, x, y + e);
    cairo_curve_to(cr_, x, y + k, x + k, y, x + e, y);
    cairo_close_path(cr_);
    cairo_clip(cr_);
  }

  // Copies the pixels into a temporary surface and paints it stretched over the rectangle. A null
  // or empty image, or an empty rectangle, draws nothing, which also keeps the scale factors below
  // above 0.
  void drawImageInRect(const PFImageRef& image, PFRect r) override {
    if (!image || image->width() == 0 || image->height() == 0 || r.size.width <= 0 || r.size.height <= 0) return;
    const int w = int(image->width()), h = int(image->height());
    cairo_surface_t* source = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(source) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(source);
      return;
    }
    cairo_surface_flush(source);
    unsigned char* data = cairo_image_surface_get_data(source);
    const int stride = cairo_image_surface_get_stride(source);
    // Copied row by row because the image and the cairo surface may have different strides.
    for (int row = 0; row < h; ++row) {
      std::memcpy(data + std::size_t(row) * std::size_t(stride), image->pixelAt(0, std::size_t(row)),
                  std::size_t(w) * 4);
    }
    cairo_surface_mark_dirty(source);
    cairo_save(cr_);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, r.origin.x, r.origin.y, r.size.width, r.size.height);
    cairo_clip(cr_);
    cairo_translate(cr_, r.origin.x, r.origin.y);
    cairo_scale(cr_, r.size.width / w, r.size.height / h);
    cairo_set_source_surface(cr_, source, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr_), filterFor(states_.back().quality));
    // Padding repeats the edge pixels, so the filter does not blend the border with transparent
    // surroundings; the clip above stops the padding at the rectangle.
    cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_PAD);
    cairo_paint(cr_);
    cairo_restore(cr_);
    cairo_surface_destroy(source);
  }

  // Text starts at the top of the rectangle, wraps at its width, and is cut off where it runs past
  // the bottom.
  void drawTextInRect(const std::string& text, PFRect r, const PFTextStyle& style) override {
    cairo_save(cr_);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, r.origin.x, r.origin.y, r.size.width, r.size.height);
    cairo_clip(cr_);
    PangoLayout* layout = makeLayout(cr_, text, r.size.width, style);
    // The style's colour wins; without one the text takes the current fill colour.
    setSourceColor(cr_, style.color ? style.color : states_.back().fill);
    cairo_move_to(cr_, r.origin.x, r.origin.y);
    pango_cairo_show_layout(cr_, layout);
    g_object_unref(layout);
    cairo_restore(cr_);
  }

  // The pixels are copied, so later drawing does not change an image already made. The flush comes
  // first so that pending drawing has reached the memory being read.
  PFImageRef makeImage() const override {
    cairo_surface_flush(surface_);
    const int w = cairo_image_surface_get_width(surface_);
    const int h = cairo_image_surface_get_height(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    std::vector<std::uint8_t> pixels(data, data + std::size_t(stride) * std::size_t(h));
    return std::make_shared<PFImage>(std::size_t(w), std::size_t(h), std::size_t(stride), std::move(pixels),
                                     PFColorSpace::sRGB());
  }

 private:
  struct State {
    PFColorRef fill;
    PFColorRef stroke;
    PFInterpolationQuality quality = PFInterpolationQuality::Default;
  };
  cairo_surface_t* surface_;
  cairo_t* cr_;
  PFSize size_;
  double scale_;
  std::vector<State> states_;
};

// Gives null for a size that is empty, not finite or above the limit once scaled, and when cairo
// cannot make the surface.
std::shared_ptr<PFGraphicsContext> makeGraphicsContext(PFSize size, double scale, bool opaque) {
  if (!(scale > 0) || !std::isfinite(scale)) scale = 1;
  // Rounded up so that a part of a pixel still gets one: 10.2 points at scale 2 are 20.4, so 21
  // pixels.
  const double pw = std::ceil(size.width * scale), ph = std::ceil(size.height * scale);
  if (!std::isfinite(pw) || !std::isfinite(ph) || pw < 1 || ph < 1 || pw > kMaximumPixels || ph > kMaximumPixels) {
    return nullptr;
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(pw), int(ph));
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  auto context = std::make_shared<RasterContext>(surface, size, scale);
  if (opaque) {
    context->setFillColor(std::make_shared<PFColor>(std::string("kPFColorSpaceSRGB"), std::vector<double>{1, 1, 1, 1}));
    context->fillRect({{0, 0}, size});
    // Back to no fill colour, which draws black; otherwise the first fill on an opaque context
    // would be white on white.
    context->setFillColor(nullptr);
  }
  return context;
}

// Lays the text out as drawTextInRect does, so measured and drawn lines break alike for the same
// width. The height of the size is not used. The result is the logical extent, made of line
// heights and advances rather than the inked shapes, and its origin is always 0, 0.
PFRect boundingRectForText(const std::string& text, PFSize size, const PFTextStyle& style) {
  // Pango needs a cairo context to make the layout, but nothing is drawn, so one pixel is enough.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(surface);
  PangoLayout* layout = makeLayout(cr, text, size.width, style);
  PangoRectangle logical{};
  pango_layout_get_extents(layout, nullptr, &logical);
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return {{0, 0}, {double(logical.width) / PANGO_SCALE, double(logical.height) / PANGO_SCALE}};
}

}  // namespace

// C linkage keeps the exported name unmangled, so it can be looked up by that name once the
// library is loaded. The table is static, so the pointer stays valid after the call and the caller
// must not free it.
extern "C" const MXKCairoCanvasFunctions* mxk_cairoCanvasFunctions() {
  static const MXKCairoCanvasFunctions functions{makeGraphicsContext, boundingRectForText};
  return &functions;
}
