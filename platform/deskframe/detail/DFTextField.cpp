/*
 * Measures and draws text fields with pango. Both paths build their layout in makeLayout, so
 * wrapping, font and ellipsis follow the same rules when a field is measured and when it is drawn.
 * Measuring needs no window: it borrows a throwaway cairo context. Changing the text marks the
 * field for redisplay, and only typeText also tells the delegate.
 */
#include "platform/deskframe/DFTextField.h"

#include <pango/pangocairo.h>

#include <cmath>

#include "platform/deskframe/detail/DFDrawingContext.h"

namespace {
// A pango layout of the field's shown text at `width` (none: unbounded).
PangoLayout* makeLayout(cairo_t* cairo, const DFTextField& field, double width) {
  // The caller owns the returned layout and must release it with g_object_unref.
  PangoLayout* layout = pango_cairo_create_layout(cairo);
  std::string shown = field.stringValue().empty() ? field.placeholderString() : field.stringValue();
  // An empty secure field still shows its placeholder as plain text; only a typed value turns into
  // bullets.
  if (field.isSecure() && !field.stringValue().empty()) {
    std::string bullets;
    for (std::size_t index = 0; index < field.stringValue().size(); ++index) {
      // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so there is one bullet
      // per code point: "né" is three bytes but gives two bullets.
      if ((static_cast<unsigned char>(field.stringValue()[index]) & 0xC0) != 0x80) bullets += "\u2022";
    }
    shown = bullets;
  }
  pango_layout_set_text(layout, shown.c_str(), -1);
  PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans");
  // An absolute size is in device units, so the font doesn't vary with a resolution setting as a
  // size in points would.
  pango_font_description_set_absolute_size(font, field.font().size * PANGO_SCALE);
  // Weights -1..1 onto pango's 100..1000 around the regular 400.
  const double weight = field.font().weight;
  // The two sides have different slopes because 400 isn't the middle of the range: 0.5 gives 700,
  // while -0.5 gives 250.
  pango_font_description_set_weight(
      font, static_cast<PangoWeight>(std::lround(weight >= 0 ? 400 + weight * 600 : 400 + weight * 300)));
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  // Wrapping breaks between words, and inside a word only if it doesn't fit a line by itself. At
  // width 0 or less no width is set, and lines break only where the text does.
  if (!field.usesSingleLineMode() && width > 0) {
    pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  }
  // A single-line field never wraps for width; text that is too long ends in an ellipsis.
  if (field.usesSingleLineMode() && width > 0) {
    pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  } else if (field.maximumNumberOfLines() > 0 && width > 0) {
    // A negative height is pango's line limit; an ellipsis marks the cut.
    pango_layout_set_height(layout, static_cast<int>(-field.maximumNumberOfLines()));
    if (field.truncatesLastVisibleLine()) pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  }
  switch (field.alignment()) {
    case DFTextField::Alignment::center: pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER); break;
    case DFTextField::Alignment::right: pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT); break;
    default: pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT); break;
  }
  return layout;
}

// Runs the body with a context on a 1 by 1 surface, enough for measuring. Both are destroyed
// before the result is returned, so the result must not refer to them.
template <class Body>
auto withScratchContext(Body body) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cairo = cairo_create(surface);
  auto result = body(cairo);
  cairo_destroy(cairo);
  cairo_surface_destroy(surface);
  return result;
}
}  // namespace

std::shared_ptr<DFTextField> DFTextField::wrappingLabelWithString(std::string text) {
  auto label = std::make_shared<DFTextField>();
  label->setStringValue(std::move(text));
  label->setEditable(false);
  label->setSelectable(false);
  label->setUsesSingleLineMode(false);
  // 0 means no limit: makeLayout sets a line limit only above 0.
  label->setMaximumNumberOfLines(0);
  return label;
}

void DFTextField::setStringValue(std::string text) {
  // Setting the same text again causes no redraw.
  if (text == text_) return;
  text_ = std::move(text);
  setNeedsDisplay(true);
}

void DFTextField::typeText(std::string text) {
  setStringValue(std::move(text));
  // The delegate hears of typing even if the text is unchanged, and after the new text is stored,
  // so it can read it from the field.
  if (auto delegate = delegate_.lock()) delegate->controlTextDidChange(*this);
}

DFTextField::TextLayout DFTextField::layoutForWidth(double width) const {
  return withScratchContext([&](cairo_t* cairo) {
    PangoLayout* layout = makeLayout(cairo, *this, width);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    TextLayout result;
    result.size = {static_cast<double>(w), static_cast<double>(h)};
    result.lines = pango_layout_get_line_count(layout);
    // True only if pango really cut text, not merely because ellipsizing is switched on.
    result.truncated = pango_layout_is_ellipsized(layout);
    g_object_unref(layout);
    return result;
  });
}

PFSize DFTextField::fittingSizeForWidth(double width) {
  const PFSize size = layoutForWidth(width).size;
  // A field with a frame of its own (a prompt's) keeps it.
  if (frame().size.width > 0 && isEditable()) return frame().size;
  return {std::ceil(size.width), std::ceil(size.height)};
}

void DFTextField::drawContent(DFDrawingContext& context) {
  cairo_t* cairo = context.cairo;
  PangoLayout* layout = makeLayout(cairo, *this, frame().size.width);
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  // The layout has the field's width, so pango aligns each line in it.
  cairo_move_to(cairo, 0, (frame().size.height - h) / 2);
  DFColor color = textColor();
  // Empty text means the layout holds the placeholder, drawn at 40% of the text colour's alpha:
  // 1.0 becomes 0.4.
  if (stringValue().empty()) color.alpha *= 0.4;
  df_setSourceColor(cairo, color);
  pango_cairo_show_layout(cairo, layout);
  g_object_unref(layout);
}
