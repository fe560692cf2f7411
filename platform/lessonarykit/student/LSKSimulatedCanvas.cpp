/*
 * Keeps a picture as packed RGB bytes and turns it into PNG data. Text drawing looks each byte up
 * in the glyph table and paints the set bits as small squares through fillRect, so the clipping
 * there bounds text as well. Measuring counts characters by the same rule that drawing uses to
 * skip UTF-8 continuation bytes, which keeps the two in step. Encoding hands the rows to libpng,
 * whose output is gathered in a byte sink.
 */
#include "platform/lessonarykit/student/LSKSimulatedCanvas.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <csetjmp>

#include "platform/foundation/PFAssert.h"
#include "platform/lessonarykit/LSKError.h"

namespace {
// Glyphs of ' ' (0x20) to '_' (0x5F), five columns each, bit 0 the top row.
constexpr std::array<std::array<std::uint8_t, 5>, 64> kGlyphs = {{
    {0x00, 0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x5F, 0x00, 0x00}, {0x00, 0x07, 0x00, 0x07, 0x00},
    {0x14, 0x7F, 0x14, 0x7F, 0x14}, {0x24, 0x2A, 0x7F, 0x2A, 0x12}, {0x23, 0x13, 0x08, 0x64, 0x62},
    {0x36, 0x49, 0x55, 0x22, 0x50}, {0x00, 0x05, 0x03, 0x00, 0x00}, {0x00, 0x1C, 0x22, 0x41, 0x00},
    {0x00, 0x41, 0x22, 0x1C, 0x00}, {0x14, 0x08, 0x3E, 0x08, 0x14}, {0x08, 0x08, 0x3E, 0x08, 0x08},
    {0x00, 0x50, 0x30, 0x00, 0x00}, {0x08, 0x08, 0x08, 0x08, 0x08}, {0x00, 0x60, 0x60, 0x00, 0x00},
    {0x20, 0x10, 0x08, 0x04, 0x02}, {0x3E, 0x51, 0x49, 0x45, 0x3E}, {0x00, 0x42, 0x7F, 0x40, 0x00},
    {0x42, 0x61, 0x51, 0x49, 0x46}, {0x21, 0x41, 0x45, 0x4B, 0x31}, {0x18, 0x14, 0x12, 0x7F, 0x10},
    {0x27, 0x45, 0x45, 0x45, 0x39}, {0x3C, 0x4A, 0x49, 0x49, 0x30}, {0x01, 0x71, 0x09, 0x05, 0x03},
    {0x36, 0x49, 0x49, 0x49, 0x36}, {0x06, 0x49, 0x49, 0x29, 0x1E}, {0x00, 0x36, 0x36, 0x00, 0x00},
    {0x00, 0x56, 0x36, 0x00, 0x00}, {0x08, 0x14, 0x22, 0x41, 0x00}, {0x14, 0x14, 0x14, 0x14, 0x14},
    {0x00, 0x41, 0x22, 0x14, 0x08}, {0x02, 0x01, 0x51, 0x09, 0x06}, {0x32, 0x49, 0x79, 0x41, 0x3E},
    {0x7E, 0x11, 0x11, 0x11, 0x7E}, {0x7F, 0x49, 0x49, 0x49, 0x36}, {0x3E, 0x41, 0x41, 0x41, 0x22},
    {0x7F, 0x41, 0x41, 0x22, 0x1C}, {0x7F, 0x49, 0x49, 0x49, 0x41}, {0x7F, 0x09, 0x09, 0x09, 0x01},
    {0x3E, 0x41, 0x49, 0x49, 0x7A}, {0x7F, 0x08, 0x08, 0x08, 0x7F}, {0x00, 0x41, 0x7F, 0x41, 0x00},
    {0x20, 0x40, 0x41, 0x3F, 0x01}, {0x7F, 0x08, 0x14, 0x22, 0x41}, {0x7F, 0x40, 0x40, 0x40, 0x40},
    {0x7F, 0x02, 0x0C, 0x02, 0x7F}, {0x7F, 0x04, 0x08, 0x10, 0x7F}, {0x3E, 0x41, 0x41, 0x41, 0x3E},
    {0x7F, 0x09, 0x09, 0x09, 0x06}, {0x3E, 0x41, 0x51, 0x21, 0x5E}, {0x7F, 0x09, 0x19, 0x29, 0x46},
    {0x46, 0x49, 0x49, 0x49, 0x31}, {0x01, 0x01, 0x7F, 0x01, 0x01}, {0x3F, 0x40, 0x40, 0x40, 0x3F},
    {0x1F, 0x20, 0x40, 0x20, 0x1F}, {0x3F, 0x40, 0x38, 0x40, 0x3F}, {0x63, 0x14, 0x08, 0x14, 0x63},
    {0x07, 0x08, 0x70, 0x08, 0x07}, {0x61, 0x51, 0x49, 0x45, 0x43}, {0x00, 0x7F, 0x41, 0x41, 0x00},
    {0x02, 0x04, 0x08, 0x10, 0x20}, {0x00, 0x41, 0x41, 0x7F, 0x00}, {0x04, 0x02, 0x01, 0x02, 0x04},
    {0x40, 0x40, 0x40, 0x40, 0x40},
}};

// The glyph of one code point's first byte; continuation bytes give none.
const std::array<std::uint8_t, 5>* glyphForByte(unsigned char byte) {
  // Continuation bytes have the form 10xxxxxx. The two bytes 0xC3 0xA9 of one accented letter
  // therefore give one "?" from the first byte and nothing from the second.
  if ((byte & 0xC0) == 0x80) return nullptr;
  // Folding comes before the range check: 'a' (0x61) becomes 'A' (0x41), which is entry 33 of the
  // table.
  if (byte >= 'a' && byte <= 'z') byte = static_cast<unsigned char>(byte - 'a' + 'A');
  if (byte == '{') byte = '(';
  if (byte == '}') byte = ')';
  if (byte == '|') byte = '!';
  // This bound keeps the index below within the 64 entries, 0x5F being the last at index 63. Lead
  // bytes of longer characters end up here too.
  if (byte < 0x20 || byte > 0x5F) byte = '?';
  return &kGlyphs[byte - 0x20];
}

std::size_t characterCount(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

struct PNGSink {
  PFData bytes;
};

// libpng calls this repeatedly as output becomes ready, so the data is appended; the io pointer is
// the sink given to png_set_write_fn.
void writeToSink(png_structp png, png_bytep data, png_size_t length) {
  auto* sink = static_cast<PNGSink*>(png_get_io_ptr(png));
  sink->bytes.insert(sink->bytes.end(), data, data + length);
}
// The bytes are in memory already. An empty function is passed because with a null one libpng
// would use its default, which takes the io pointer for a FILE.
void flushSink(png_structp) {}

// Only plain locals here: libpng reports failures by longjmp.
bool encodePNG(const std::uint8_t* pixels, int width, int height, PNGSink* sink) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // Any png_ call below that fails comes back here with a nonzero value. Both structs are made
  // before this point and not reassigned after it, so the cleanup sees valid pointers.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, sink, writeToSink, flushSink);
  // Eight bits for each of three channels without alpha, the same layout as the canvas buffer, so
  // rows go out unconverted.
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const std::size_t stride = static_cast<std::size_t>(width) * 3;
  for (int y = 0; y < height; ++y) {
    png_write_row(png, const_cast<png_bytep>(pixels + static_cast<std::size_t>(y) * stride));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}
}  // namespace

LSKSimulatedCanvas::LSKSimulatedCanvas(int width, int height, LSKSimulatedColor background)
    : width_(width), height_(height) {
  // Checked before the buffer size is worked out: the largest canvas takes 4096 * 4096 * 3 =
  // 50331648 bytes.
  PF_PARAMETER_ASSERT(width >= 1 && width <= kMaximumSide && height >= 1 && height <= kMaximumSide);
  pixels_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  fillRect(0, 0, width, height, background);
}

LSKSimulatedColor LSKSimulatedCanvas::pixelAt(int x, int y) const {
  PF_PARAMETER_ASSERT(x >= 0 && x < width_ && y >= 0 && y < height_);
  // Rows follow each other without padding: on a canvas 10 wide, pixel (2, 3) starts at byte (3 *
  // 10 + 2) * 3 = 96.
  const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 3;
  return {pixels_[at], pixels_[at + 1], pixels_[at + 2]};
}

// Clips by moving the edges inwards. On a canvas 100 wide, x = -5 with width 20 paints columns 0
// to 14; a negative size counts as 0 and paints nothing.
void LSKSimulatedCanvas::fillRect(int x, int y, int width, int height, LSKSimulatedColor color) {
  const int left = std::max(0, x);
  const int top = std::max(0, y);
  const long right = std::min<long>(width_, static_cast<long>(x) + std::max(0, width));
  const long bottom = std::min<long>(height_, static_cast<long>(y) + std::max(0, height));
  for (long row = top; row < bottom; ++row) {
    std::uint8_t* p = pixels_.data() + (static_cast<std::size_t>(row) * static_cast<std::size_t>(width_) +
                                        static_cast<std::size_t>(left)) * 3;
    for (long column = left; column < right; ++column) {
      *p++ = color.red;
      *p++ = color.green;
      *p++ = color.blue;
    }
  }
}

void LSKSimulatedCanvas::drawText(std::string_view text, int x, int y, int scale, LSKSimulatedColor color) {
  scale = std::max(1, scale);
  long penX = x;
  for (char c : text) {
    const auto* glyph = glyphForByte(static_cast<unsigned char>(c));
    if (!glyph) continue;
    // The pen only moves right, so once it is past the edge no later character can show.
    if (penX >= width_) break;
    for (int column = 0; column < kGlyphWidth; ++column) {
      for (int row = 0; row < kGlyphHeight; ++row) {
        // Bit 0 is the top row. In "T" the middle column 0x7F sets all seven rows, and the other
        // columns, 0x01, set just the top one.
        if (((*glyph)[static_cast<std::size_t>(column)] >> row) & 1) {
          fillRect(static_cast<int>(penX + column * scale), y + row * scale, scale, scale, color);
        }
      }
    }
    penX += static_cast<long>(kCellWidth) * scale;
  }
}

// The gap after the last character is left out: "AB" at scale 2 takes 2 * 6 * 2 - 2 = 22 pixels.
// Empty text takes 0.
int LSKSimulatedCanvas::textWidth(std::string_view text, int scale) {
  const std::size_t count = characterCount(text);
  if (count == 0) return 0;
  const long width = static_cast<long>(count) * kCellWidth * std::max(1, scale) - std::max(1, scale);
  // Capped before the narrowing to int, so that very long text cannot turn negative.
  return static_cast<int>(std::min<long>(width, 1L << 30));
}

// Counts whole cells in both directions and takes the tighter one. For two lines of at most 5
// characters in 100 by 40, the width allows 100 / 30 = 3 and the height 40 / 16 = 2, so the scale
// is 2. Empty input counts as one line of one character, which avoids a division by zero.
int LSKSimulatedCanvas::scaleToFit(const std::vector<std::string>& lines, int width, int height) {
  std::size_t longest = 1;
  for (const auto& line : lines) longest = std::max(longest, characterCount(line));
  const long byWidth = static_cast<long>(width) / (static_cast<long>(longest) * kCellWidth);
  const long byHeight = static_cast<long>(height) / (static_cast<long>(std::max<std::size_t>(1, lines.size())) * kCellHeight);
  return static_cast<int>(std::max(1L, std::min(byWidth, byHeight)));
}

PFResult<PFData> LSKSimulatedCanvas::PNGRepresentation() const {
  PNGSink sink;
  // The setjmp stays inside encodePNG, away from the objects with destructors here; on failure,
  // partly written bytes are dropped with the sink.
  if (!encodePNG(pixels_.data(), width_, height_, &sink)) {
    return PFResult<PFData>(LSKErrorWithCodeAndUserInfo(LSKErrorUnknown));
  }
  return std::move(sink.bytes);
}
